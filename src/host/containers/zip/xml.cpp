/*
 * Parses workbook XML with expat in one of two modes. In one, expat expands each name into
 * namespace, local name and prefix joined by a separator. In the other, names arrive as written,
 * and XmlNamespaces tracks the bindings in scope, repeats expat's namespace checks and resolves
 * names on request. The thunks route expat's callbacks to the reader's On handlers, turn errors
 * into a recorded failure and park handler exceptions until XML_Parse returns, where Parse
 * rethrows them or throws XmlError. The Append functions write escaped text and attributes back
 * out.
 */
#include "host/containers/zip/xml.h"

#include <expat.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <deque>
#include <exception>
#include <functional>
#include <unordered_map>
#include <vector>

namespace host {

namespace {

constexpr char kSeparator = '\x01';  // cannot occur in a URI or a name
constexpr size_t kFirstChunk = 1 << 20;

}  // namespace

// Reads the expanded form expat builds here: namespace, separator, local name, separator, prefix.
// With no separator the name had no namespace; with one it was in the default namespace and has no
// prefix.
XmlName XmlName::Split(const char* raw) {
    XmlName name;
    std::string_view all(raw);
    size_t first = all.find(kSeparator);
    if (first == std::string_view::npos) {
        name.local = all;
        return name;
    }
    name.uri = all.substr(0, first);
    size_t second = all.find(kSeparator, first + 1);
    if (second == std::string_view::npos) {
        name.local = all.substr(first + 1);
    } else {
        name.local = all.substr(first + 1, second - first - 1);
        name.prefix = all.substr(second + 1);
    }
    return name;
}

std::string XmlName::Qualified() const {
    if (prefix.empty()) {
        return std::string(local);
    }
    return std::string(prefix) + ":" + std::string(local);
}

// The namespaces in scope while names are read as written, with the checks expat makes when it
// expands them.
class XmlNamespaces {
public:
    // The xml prefix is bound without any declaration, so it is pushed first; since every mark is
    // at least one, Leave never pops it.
    XmlNamespaces() { Push("xml", kXmlNs); }

    // Declares what the element's xmlns attributes declare (calling declared for each) and checks
    // its names. The element's attributes without the declarations, or null with why when the
    // element is malformed.
    template <typename Declared>
    const char** Enter(const char* element, const char** attributes, const char*& error, Declared&& declared) {
        m_marks.push_back(m_bindings.size());
        const char** kept = attributes;
        const char** a = attributes;
        while (*a && !IsDeclaration(*a)) {
            a += 2;
        }
        if (*a) {  // declarations are rare: only then is the list copied without them
            m_kept.assign(attributes, a);
            for (; *a; a += 2) {
                if (!IsDeclaration(a[0])) {
                    m_kept.insert(m_kept.end(), {a[0], a[1]});
                    continue;
                }
                // "xmlns:r" declares prefix r, while a bare "xmlns" declares the default
                // namespace, kept under the empty prefix.
                const char* prefix = a[0][5] == ':' ? a[0] + 6 : "";
                if ((error = Declare(prefix, a[1]))) {
                    return nullptr;
                }
                declared(prefix, a[1]);
            }
            m_kept.push_back(nullptr);
            // The returned list lives in m_kept and is overwritten by the next Enter that has
            // declarations.
            kept = m_kept.data();
        }
        // Check runs once all of the element's declarations are in scope, so its name and
        // attributes may use a prefix declared later in the same tag.
        error = Check(element, kept);
        return error ? nullptr : kept;
    }

    void Leave() {
        while (m_bindings.size() > m_marks.back()) {
            Pop();
        }
        m_marks.pop_back();
    }

    // Unprefixed attributes never take the default namespace, unlike elements, and a prefix that
    // nothing binds leaves uri empty. With xmlns="" in scope, the default binding's uri is empty,
    // so the element has no namespace.
    XmlName Resolve(const char* raw, bool element) const {
        std::string_view all(raw);
        XmlName name;
        size_t colon = all.find(':');
        if (colon == std::string_view::npos) {
            name.local = all;
            if (element) {
                if (size_t binding = Find(std::string_view()); binding != kNone) {
                    name.uri = m_bindings[binding].uri;
                }
            }
            return name;
        }
        name.prefix = all.substr(0, colon);
        name.local = all.substr(colon + 1);
        if (size_t binding = Find(name.prefix); binding != kNone) {
            name.uri = m_bindings[binding].uri;
        }
        return name;
    }

private:
    struct Binding {
        std::string prefix;
        std::string uri;
        size_t shadowed;  // the prefix's binding before this one; kNone when it had none
    };
    static constexpr size_t kNone = SIZE_MAX;
    static constexpr std::string_view kXmlNs = "http://www.w3.org/XML/1998/namespace";
    static constexpr std::string_view kXmlnsNs = "http://www.w3.org/2000/xmlns/";
    struct Hash {
        using is_transparent = void;
        size_t operator()(std::string_view text) const { return std::hash<std::string_view>()(text); }
    };

    static bool IsDeclaration(const char* name) {
        return std::strncmp(name, "xmlns", 5) == 0 && (name[5] == '\0' || name[5] == ':');
    }

    // An empty prefix with an empty URI is accepted and pushed as a binding with no URI, which
    // undeclares the default namespace; only a prefixed undeclaration is refused.
    const char* Declare(std::string_view prefix, std::string_view uri) {
        if (prefix == "xmlns") {
            return XML_ErrorString(XML_ERROR_RESERVED_PREFIX_XMLNS);
        }
        // The xml prefix and its namespace go only together: binding xml to another URI, or that
        // namespace to another prefix, is refused.
        if ((prefix == "xml") != (uri == kXmlNs)) {
            return XML_ErrorString(prefix == "xml" ? XML_ERROR_RESERVED_PREFIX_XML : XML_ERROR_RESERVED_NAMESPACE_URI);
        }
        if (uri == kXmlnsNs) {
            return XML_ErrorString(XML_ERROR_RESERVED_NAMESPACE_URI);
        }
        if (uri.empty() && !prefix.empty()) {
            return XML_ErrorString(XML_ERROR_UNDECLARING_PREFIX);
        }
        if (!uri.empty()) {
            // Once any namespace is bound under a second prefix, m_aliased stays set for the rest
            // of the document, and only then does Check look for resolved duplicates.
            auto [first, added] = m_firstPrefix.try_emplace(std::string(uri), prefix);
            m_aliased = m_aliased || (!added && first->second != prefix);
        }
        Push(prefix, uri);
        return nullptr;
    }

    // Prefixes that nothing binds, and one attribute written twice under two prefixes of one
    // namespace (written twice under one name, expat finds it itself).
    const char* Check(const char* element, const char** attributes) const {
        if (Unbound(element)) {
            return XML_ErrorString(XML_ERROR_UNBOUND_PREFIX);
        }
        size_t count = 0;
        for (const char** a = attributes; *a; a += 2, ++count) {
            if (Unbound(a[0])) {
                return XML_ErrorString(XML_ERROR_UNBOUND_PREFIX);
            }
        }
        // Without aliasing, attribute names that differ as written also differ once resolved,
        // since each bound prefix has one namespace at a time. With it, xmlns:a="u" xmlns:b="u"
        // a:x="1" b:x="2" resolves both to (u, x), and sorting puts the two pairs side by side.
        if (m_aliased && count > 1) {
            std::vector<std::pair<std::string_view, std::string_view>> names;
            for (const char** a = attributes; *a; a += 2) {
                XmlName name = Resolve(a[0], false);
                names.emplace_back(name.uri, name.local);
            }
            std::sort(names.begin(), names.end());
            if (std::adjacent_find(names.begin(), names.end()) != names.end()) {
                return XML_ErrorString(XML_ERROR_DUPLICATE_ATTRIBUTE);
            }
        }
        return nullptr;
    }

    // Only the text before the first colon is taken as a prefix; a name without a colon is never
    // unbound.
    bool Unbound(const char* raw) const {
        const char* colon = std::strchr(raw, ':');
        return colon && Find(std::string_view(raw, static_cast<size_t>(colon - raw))) == kNone;
    }

    // The prefix's binding; kNone when it has none. A part uses a handful of prefixes over and
    // over: the last few found are looked at first.
    size_t Find(std::string_view prefix) const {
        // Only bindings found are cached, never misses, and Push and Pop empty the cache whenever
        // the bindings change.
        for (size_t i = 0; i < m_recentCount; ++i) {
            if (m_recent[i].prefix == prefix) {
                return m_recent[i].binding;
            }
        }
        auto found = m_current.find(prefix);
        if (found == m_current.end()) {
            return kNone;
        }
        m_recent[m_recentNext] = {found->first, found->second};
        m_recentNext = (m_recentNext + 1) % m_recent.size();
        // The cache is a ring of eight entries: once the write index wraps to 0 the ring is full,
        // and the count stays at eight.
        m_recentCount = std::max(m_recentCount, m_recentNext == 0 ? m_recent.size() : m_recentNext);
        return found->second;
    }

    void Push(std::string_view prefix, std::string_view uri) {
        m_recentCount = m_recentNext = 0;
        auto found = m_current.find(prefix);
        // The earlier binding is remembered so that Pop can restore it, as when an inner element
        // redeclares a prefix its parent bound.
        size_t shadowed = found == m_current.end() ? kNone : found->second;
        if (found != m_current.end()) {
            m_current.erase(found);
        }
        m_bindings.push_back({std::string(prefix), std::string(uri), shadowed});
        m_current.emplace(m_bindings.back().prefix, m_bindings.size() - 1);  // keyed by the binding's own text
    }

    void Pop() {
        m_recentCount = m_recentNext = 0;
        const Binding& binding = m_bindings.back();
        m_current.erase(binding.prefix);
        if (binding.shadowed != kNone) {
            m_current.emplace(m_bindings[binding.shadowed].prefix, binding.shadowed);
        }
        m_bindings.pop_back();
    }

    std::deque<Binding> m_bindings;  // innermost last; a deque keeps each one's text in place
    std::vector<size_t> m_marks;     // m_bindings' size as each open element was entered
    std::unordered_map<std::string_view, size_t, Hash, std::equal_to<>> m_current;  // prefix -> binding
    std::unordered_map<std::string, std::string> m_firstPrefix;  // namespace -> the first prefix bound to it
    bool m_aliased = false;                                      // two prefixes have been bound to one namespace
    std::vector<const char*> m_kept;
    struct Recent {
        std::string_view prefix;
        size_t binding;
    };
    mutable std::array<Recent, 8> m_recent{};
    mutable size_t m_recentNext = 0;
    mutable size_t m_recentCount = 0;
};

// In expanded mode, expat resolves and checks namespaces itself and reports declarations through
// NamespaceThunk; otherwise XmlNamespaces does that work. Document type declarations are refused,
// and parameter entities are never read.
XmlReader::XmlReader(Names names)
    : m_parser(names == Names::Expanded ? XML_ParserCreateNS("UTF-8", kSeparator) : XML_ParserCreate("UTF-8")) {
    if (!m_parser) {
        throw std::bad_alloc();
    }
    if (names == Names::Expanded) {
        XML_SetReturnNSTriplet(m_parser, XML_TRUE);
        XML_SetStartNamespaceDeclHandler(m_parser, NamespaceThunk);
    } else {
        m_namespaces = std::make_unique<XmlNamespaces>();
    }
    XML_SetUserData(m_parser, this);
    XML_SetElementHandler(m_parser, StartThunk, EndThunk);
    XML_SetStartDoctypeDeclHandler(m_parser, DoctypeThunk);
    XML_SetParamEntityParsing(m_parser, XML_PARAM_ENTITY_PARSING_NEVER);
}

// Both resolve through m_namespaces, which exists only when names are read as written.
XmlName XmlReader::ElementName(const char* name) const {
    return m_namespaces->Resolve(name, true);
}

XmlName XmlReader::AttributeName(const char* name) const {
    return m_namespaces->Resolve(name, false);
}

XmlReader::~XmlReader() {
    XML_ParserFree(m_parser);
}

void XmlReader::WantText(bool want) {
    XML_SetCharacterDataHandler(m_parser, want ? TextThunk : nullptr);
}

// Counted from the start of all input fed to this parser, not from the current piece.
uint64_t XmlReader::EventOffset() const {
    return static_cast<uint64_t>(XML_GetCurrentByteIndex(m_parser));
}

uint64_t XmlReader::EventLength() const {
    return static_cast<uint64_t>(XML_GetCurrentByteCount(m_parser));
}

uint64_t XmlReader::EventLine() const {
    return static_cast<uint64_t>(XML_GetCurrentLineNumber(m_parser));
}

// Only the first failure is kept. The stop cannot be resumed, so XML_Parse returns an error, and
// Parse throws XmlError with this message instead of expat's.
void XmlReader::Fail(const std::string& message) {
    if (m_failure.empty()) {
        m_failure = message;
    }
    XML_StopParser(m_parser, XML_FALSE);
}

namespace {

// Handlers run inside expat, a C library: nothing may unwind through it, so a handler's exception
// is parked here and rethrown once expat has returned.
thread_local std::exception_ptr t_pending;

template <typename Call>
void Guarded(XML_Parser parser, Call&& call) {
    try {
        call();
    } catch (...) {
        t_pending = std::current_exception();
        XML_StopParser(parser, XML_FALSE);
    }
}

}  // namespace

void XmlReader::StartThunk(void* self, const char* name, const char** attributes) {
    auto* reader = static_cast<XmlReader*>(self);
    Guarded(reader->m_parser, [&] {
        if (reader->m_namespaces) {
            const char* error = nullptr;
            // When names are read as written, OnStart sees the attributes without their xmlns
            // declarations, and a malformed element fails the parse before OnStart runs.
            attributes = reader->m_namespaces->Enter(
                name, attributes, error,
                [reader](const char* prefix, const char* uri) { reader->OnNamespace(prefix, uri); });
            if (error) {
                reader->Fail(std::string(error) + " at line " + std::to_string(reader->EventLine()));
                return;
            }
        }
        reader->OnStart(name, attributes);
    });
}

void XmlReader::EndThunk(void* self, const char* name) {
    auto* reader = static_cast<XmlReader*>(self);
    Guarded(reader->m_parser, [&] {
        // OnEnd runs before Leave so that the element's own bindings are still in scope while its
        // end is handled.
        reader->OnEnd(name);
        if (reader->m_namespaces) {
            reader->m_namespaces->Leave();
        }
    });
}

void XmlReader::TextThunk(void* self, const char* text, int length) {
    auto* reader = static_cast<XmlReader*>(self);
    // expat's text is not NUL-terminated, hence the explicit length, and one run of text may
    // arrive over several calls.
    Guarded(reader->m_parser, [&] { reader->OnText(std::string_view(text, static_cast<size_t>(length))); });
}

void XmlReader::NamespaceThunk(void* self, const char* prefix, const char* uri) {
    auto* reader = static_cast<XmlReader*>(self);
    // expat passes null for the default namespace's prefix and for an undeclaring URI; both become
    // empty.
    Guarded(reader->m_parser, [&] { reader->OnNamespace(prefix ? prefix : "", uri ? uri : ""); });
}

void XmlReader::DoctypeThunk(void* self, const char*, const char*, const char*, int) {
    static_cast<XmlReader*>(self)->Fail("a document type declaration is not allowed in a workbook part");
}

void XmlReader::Stop() {
    // m_stopped lets Parse tell this stop from a failure, so it returns quietly instead of
    // throwing.
    m_stopped = true;
    XML_StopParser(m_parser, XML_FALSE);
}

void XmlReader::Parse(std::initializer_list<std::string_view> pieces) {
    t_pending = nullptr;
    size_t total = 0;
    for (std::string_view piece : pieces) {
        total += piece.size();
    }
    // Fed in pieces so that expat's own copy stays small; while a huge token is pending the
    // pieces grow, so that it is not scanned again once per piece.
    size_t fed = 0;
    size_t chunk = kFirstChunk;
    for (std::string_view piece : pieces) {
        size_t position = 0;
        do {
            size_t length = std::min(chunk, piece.size() - position);
            bool last = fed + length == total;
            XML_Status status = XML_Parse(m_parser, piece.data() + position, static_cast<int>(length), last);
            // The order matters: a handler's exception comes first, then a Stop, which also makes
            // XML_Parse report an error, and only then a real failure.
            if (t_pending) {
                std::exception_ptr pending = t_pending;
                t_pending = nullptr;
                std::rethrow_exception(pending);
            }
            if (m_stopped) {
                return;
            }
            if (status != XML_STATUS_OK) {
                uint64_t offset = EventOffset();
                if (!m_failure.empty()) {
                    throw XmlError(offset, m_failure);
                }
                throw XmlError(offset, std::string(XML_ErrorString(XML_GetErrorCode(m_parser))) + " at line " +
                                           std::to_string(XML_GetCurrentLineNumber(m_parser)));
            }
            position += length;
            fed += length;
            uint64_t reached = EventOffset();
            // reached is where the latest event began, so fed minus reached is input expat still
            // holds unconsumed, usually an unfinished token. When that exceeds half a chunk the
            // chunk doubles; otherwise it returns to kFirstChunk. With 1 MiB chunks, 5 MiB fed and
            // the latest event at 4.2 MiB, 0.8 MiB is pending, so the next chunk is 2 MiB.
            chunk = fed - std::min<uint64_t>(fed, reached) > chunk / 2 ? chunk * 2 : kFirstChunk;
        } while (position < piece.size());
    }
}

// Quotes stay as they are in text; only attribute values need them escaped.
void AppendEscapedText(std::string& out, std::string_view text) {
    for (char c : text) {
        if (c == '&') {
            out += "&amp;";
        } else if (c == '<') {
            out += "&lt;";
        } else if (c == '>') {
            out += "&gt;";
        } else {
            out += c;
        }
    }
}

void AppendEscapedAttribute(std::string& out, std::string_view value) {
    for (char c : value) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            // Tab, newline and carriage return become character references because an XML reader
            // normalizes literal ones in an attribute value to spaces.
            case '\t':
                out += "&#9;";
                break;
            case '\n':
                out += "&#10;";
                break;
            case '\r':
                out += "&#13;";
                break;
            default:
                out += c;
        }
    }
}

void AppendAttribute(std::string& out, const char* rawName, std::string_view value) {
    // rawName is in the expanded form XmlName::Split reads. It is written back as prefix:local
    // with the namespace dropped, so that prefix must be declared where the attribute is written.
    XmlName name = XmlName::Split(rawName);
    out += ' ';
    out += name.Qualified();
    out += "=\"";
    AppendEscapedAttribute(out, value);
    out += '"';
}

}  // namespace host
