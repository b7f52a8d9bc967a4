#include "host/ods/content_scanner.h"

#include <array>
#include <unordered_map>
#include <vector>

#include "host/containers/zip/xml_lexing.h"

namespace host::ods {

namespace {

using xml::IsSpace;

constexpr std::string_view kXmlnsNs = "http://www.w3.org/2000/xmlns/";

struct Binding {
    std::string prefix;
    std::string uri;
};

// A name met in the document, kept once: as written (null-terminated, for the events) and taken
// apart, with a number for its namespace and local name together.
struct KnownName {
    std::string written;
    XmlName name;
    uint32_t expanded = 0;
};

bool StartsWith(std::string_view text, std::string_view start) {
    return text.substr(0, start.size()) == start;
}

}  // namespace

class ContentScanner::Lexer {
public:
    Lexer(ContentScanner& owner, ContentEvents& events) : m_owner(owner), m_events(events) {
        m_bindings.push_back({"xml", std::string(xml::kXmlNs)});
    }

    bool Run(std::string_view piece, uint64_t base, bool first) {
        m_doc = piece.data();
        m_end = piece.size();
        m_base = base;
        size_t p = 0;
        // The declaration may only open the first piece.
        if (first && !Declaration(p)) {
            return false;
        }
        while (p < m_end) {
            char c = m_doc[p];
            if (c == '<') {
                if (!Tag(p)) {
                    return false;
                }
            } else if (m_open.empty()) {
                // Outside the root only white space is skipped; any other text there declines.
                if (!IsSpace(c)) {
                    return false;  // text outside the root
                }
                ++p;
            } else if (!Text(p)) {
                return false;
            }
        }
        return true;
    }

    bool Finished() const { return m_rootClosed && m_open.empty(); }

    XmlName ElementName(const char* raw) const {
        // The element whose Start event is being delivered is known by its pointer. Any other
        // pointer is resolved again against the bindings.
        if (m_element && raw == m_element->written.c_str()) {
            return m_element->name;
        }
        return Resolve(raw, true);
    }

    XmlName AttributeName(const char* raw) const {
        // Only the current tag's attribute pointers match; the list is cleared after its event, so
        // later lookups resolve by text.
        for (const KnownName* known : m_attributeNames) {
            if (raw == known->written.c_str()) {
                return known->name;
            }
        }
        return Resolve(raw, false);
    }

private:
    struct RawAttribute {
        std::string_view name;
        size_t value;  // offset in m_values
    };

    // The XML declaration, if any, as writers write it.
    bool Declaration(size_t& p) {
        // A document without a declaration is fine.
        if (!StartsWith(std::string_view(m_doc, m_end), "<?xml")) {
            return true;
        }
        p += 5;
        // version is required and must come first, then encoding and standalone if given. Any
        // other value, order or spelling declines.
        bool ok = PseudoAttribute(p, "version", {"1.0"}, true);
        ok = ok && PseudoAttribute(p, "encoding", {"UTF-8", "utf-8"}, false);
        ok = ok && PseudoAttribute(p, "standalone", {"yes", "no"}, false);
        while (ok && p < m_end && IsSpace(m_doc[p])) {
            ++p;
        }
        if (!ok || !StartsWith(std::string_view(m_doc + p, m_end - p), "?>")) {
            return false;
        }
        p += 2;
        return true;
    }

    // ` name="value"` in a declaration, value one of those allowed.
    bool PseudoAttribute(size_t& p, std::string_view name, std::initializer_list<std::string_view> allowed,
                         bool required) {
        size_t at = p;
        while (at < m_end && IsSpace(m_doc[at])) {
            ++at;
        }
        std::string_view rest(m_doc + at, m_end - at);
        // A pseudo-attribute not preceded by white space, or without "=" right after its name,
        // counts as absent: fine unless required.
        if (at == p || !StartsWith(rest, name) || rest.size() < name.size() + 2 || rest[name.size()] != '=') {
            return !required;
        }
        char quote = rest[name.size() + 1];
        for (std::string_view value : allowed) {
            std::string_view quoted = rest.substr(name.size() + 2);
            if ((quote == '"' || quote == '\'') && StartsWith(quoted, value) && quoted.size() > value.size() &&
                quoted[value.size()] == quote) {
                // Moves past the name, "=", both quotes and the value: version="1.0" takes 7 + 3 +
                // 3 = 13 bytes.
                p = at + name.size() + 3 + value.size();
                return true;
            }
        }
        return false;
    }

    bool Tag(size_t& p) {
        // A "<" as a piece's last byte declines, so a piece must not end inside a tag.
        if (p + 1 >= m_end) {
            return false;
        }
        char next = m_doc[p + 1];
        if (next == '/') {
            return EndTag(p);
        }
        // Comments, CDATA, instructions and a document type go to expat.
        return xml::IsNameStart(next) && StartTag(p);
    }

    bool StartTag(size_t& p) {
        size_t begin = p++;
        std::string_view written;
        // Only one root: a start tag after it has closed declines.
        if (m_rootClosed || !xml::Name(m_doc, p, m_end, written)) {
            return false;
        }
        bool root = m_open.empty();
        // The tag's own buffers, cleared for each tag.
        m_values.clear();
        m_raw.clear();
        bool empty = false;
        if (!xml::Attributes(m_doc, p, m_end, empty, [this](size_t& at) { return Attribute(at); })) {
            return false;
        }
        // The root's declarations are bound before any name is resolved. Later declarations
        // decline, so bindings never change afterwards, and a resolved name can be cached by its
        // written form.
        if (root && !Declare()) {
            return false;
        }
        const KnownName* element = nullptr;
        // Four recent element names are compared by text, replaced in turn, before the hashed
        // index is tried.
        for (const KnownName* recent : m_recentElements) {
            if (recent && recent->written == written) {
                element = recent;
                break;
            }
        }
        if (!element) {
            element = Known(m_elements, written, true);
            m_recentElements[m_recentNext++ % m_recentElements.size()] = element;
        }
        if (!element || !AttributeList()) {
            return false;
        }
        m_element = element;
        // The start event spans the whole tag. An empty element's end event follows with length 0
        // at the tag's end.
        m_owner.m_eventOffset = m_base + begin;
        m_owner.m_eventLength = p - begin;
        m_events.Start(element->written.c_str(), m_pointers.data());
        if (empty) {
            m_owner.m_eventOffset = m_base + p;
            m_owner.m_eventLength = 0;
            m_events.End(element->written.c_str());
            // An empty root closes the document.
            m_rootClosed = root;
        } else {
            m_open.push_back(element);
        }
        // Cleared so lookups made outside this event resolve by text.
        m_element = nullptr;
        m_attributeNames.clear();
        return true;
    }

    // name="value" or name='value' with white space around "=", kept in m_raw and m_values.
    bool Attribute(size_t& p) {
        std::string_view name;
        if (!xml::Name(m_doc, p, m_end, name)) {
            return false;
        }
        char quote = 0;
        if (!xml::ValueOpening(m_doc, p, m_end, quote)) {
            return false;
        }
        // Two attributes written alike decline here; two that resolve alike are caught in
        // AttributeList.
        for (const RawAttribute& other : m_raw) {
            if (other.name == name) {
                return false;  // written twice
            }
        }
        // The value's offset is kept rather than a pointer, since m_values may reallocate as later
        // values are appended. Pointers are taken in AttributeList once all values are in.
        m_raw.push_back({name, m_values.size()});
        if (!xml::AttributeValue(m_doc, p, m_end, quote, m_values)) {
            return false;
        }
        // Each value ends with a null, for the event's C strings.
        m_values += '\0';
        return true;
    }

    static bool IsDeclaration(std::string_view name) {
        return name.size() >= 5 && name[0] == 'x' && (name == "xmlns" || StartsWith(name, "xmlns:"));
    }

    // The root's namespace declarations, told before its start; odd ones go to expat.
    bool Declare() {
        for (const RawAttribute& attribute : m_raw) {
            if (!IsDeclaration(attribute.name)) {
                continue;
            }
            // A bare xmlns binds the default namespace, the empty prefix.
            std::string_view prefix = attribute.name.size() > 5 ? attribute.name.substr(6) : std::string_view();
            std::string_view uri(m_values.data() + attribute.value);
            // Rebinding xml or xmlns, unbinding with an empty URI, or binding either reserved URI
            // goes to expat.
            if (prefix == "xml" || prefix == "xmlns" || uri.empty() || uri == xml::kXmlNs || uri == kXmlnsNs) {
                return false;
            }
            m_bindings.push_back({std::string(prefix), std::string(uri)});
        }
        // Every binding but the first, the pre-bound xml, is reported before the root's Start
        // event.
        for (size_t i = 1; i < m_bindings.size(); ++i) {
            m_events.Namespace(m_bindings[i].prefix.c_str(), m_bindings[i].uri.c_str());
        }
        return true;
    }

    // The start tag's attributes for its event, declarations left out; false when one's prefix is
    // not bound or two name one attribute.
    bool AttributeList() {
        m_pointers.clear();
        m_attributeNames.clear();
        for (const RawAttribute& attribute : m_raw) {
            if (IsDeclaration(attribute.name)) {
                // On the root, declarations were bound by Declare and are left out of the event.
                if (!m_open.empty()) {
                    return false;  // declarations below the root are rare: expat keeps them
                }
                continue;
            }
            // Writers give a kind of element its attributes in one order: the name at this place
            // in the last tag is most often this one, and is found without hashing.
            size_t place = m_attributeNames.size();
            if (place == m_lastAttributes.size()) {
                m_lastAttributes.push_back(nullptr);
            }
            const KnownName*& last = m_lastAttributes[place];
            // A cached name is reused only when it is written the same. Otherwise the slot takes
            // the looked-up name, even a null one.
            const KnownName* known =
                last && last->written == attribute.name ? last : (last = Known(m_attributes, attribute.name, false));
            if (!known) {
                return false;
            }
            for (const KnownName* other : m_attributeNames) {
                // Two attributes that resolve to one namespace and local name decline.
                if (other->expanded == known->expanded) {
                    return false;
                }
            }
            m_attributeNames.push_back(known);
            m_pointers.push_back(known->written.c_str());
            m_pointers.push_back(m_values.data() + attribute.value);
        }
        // Name and value pointers alternate, ended by a null.
        m_pointers.push_back(nullptr);
        return true;
    }

    bool EndTag(size_t& p) {
        size_t begin = p;
        p += 2;
        // The end tag must name the innermost open element as written.
        if (m_open.empty() || !xml::EndTagClosing(m_doc, p, m_end, m_open.back()->written)) {
            return false;
        }
        const KnownName* element = m_open.back();
        m_open.pop_back();
        m_owner.m_eventOffset = m_base + begin;
        m_owner.m_eventLength = p - begin;
        m_events.End(element->written.c_str());
        // Closing the last open element closes the root.
        m_rootClosed = m_open.empty();
        return true;
    }

    bool Text(size_t& p) {
        // Character data is decoded into m_text and checked even when no one wants it. Events go
        // out only while the reader asks for text.
        std::optional<std::string_view> text = xml::CharacterData(m_doc, p, m_end, m_text);
        if (!text) {
            return false;
        }
        if (m_owner.m_wantText) {
            m_events.Text(*text);
        }
        return true;
    }

    // The name as kept, added on first sight; null when its prefix is not bound.
    using Index = std::unordered_map<std::string_view, const KnownName*>;
    const KnownName* Known(Index& index, std::string_view written, bool element) {
        // Elements and attributes have separate indexes, since an unprefixed element takes the
        // default namespace and an unprefixed attribute takes none.
        if (auto found = index.find(written); found != index.end()) {
            return found->second;
        }
        KnownName& known = m_names.emplace_back();
        known.written = written;
        known.name = Resolve(known.written.c_str(), element);
        // A prefixed name whose prefix has no binding is dropped and the tag declines.
        if (!known.name.prefix.empty() && known.name.uri.empty()) {
            m_names.pop_back();
            return nullptr;
        }
        std::string expanded = std::string(known.name.uri) + xml::kSeparator + std::string(known.name.local);
        // The number is the expanded name's order of first sight.
        known.expanded = m_expanded.try_emplace(expanded, static_cast<uint32_t>(m_expanded.size())).first->second;
        // Keyed by a view of known.written, which stays in place in the deque.
        index.emplace(known.written, &known);
        return &known;
    }

    // As the expat reader resolves a name as written (a prefix bound to nothing has no namespace).
    XmlName Resolve(const char* raw, bool element) const {
        std::string_view all(raw);
        XmlName name;
        size_t colon = all.find(':');
        std::string_view prefix = colon == std::string_view::npos ? std::string_view() : all.substr(0, colon);
        name.local = colon == std::string_view::npos ? all : all.substr(colon + 1);
        name.prefix = prefix;
        // Only a prefixed name, or an unprefixed element, takes a binding, and the newest binding
        // of that prefix wins.
        if (colon != std::string_view::npos || element) {
            for (auto binding = m_bindings.rbegin(); binding != m_bindings.rend(); ++binding) {
                if (binding->prefix == prefix) {
                    name.uri = binding->uri;
                    break;
                }
            }
        }
        return name;
    }

    ContentScanner& m_owner;
    ContentEvents& m_events;
    const char* m_doc = nullptr;
    size_t m_end = 0;
    uint64_t m_base = 0;
    bool m_rootClosed = false;
    std::deque<Binding> m_bindings;  // a deque keeps each one's text in place
    std::deque<KnownName> m_names;
    Index m_elements;
    Index m_attributes;
    std::unordered_map<std::string, uint32_t> m_expanded;
    std::vector<const KnownName*> m_open;
    // Names met last, looked at before hashing: a few elements, and each place's attribute.
    std::array<const KnownName*, 4> m_recentElements{};
    size_t m_recentNext = 0;
    std::vector<const KnownName*> m_lastAttributes;
    // The current start tag: its name, its attributes as written, their values one after another
    // (each ended by a null), and what its event is given.
    const KnownName* m_element = nullptr;
    std::vector<RawAttribute> m_raw;
    std::string m_values;
    std::vector<const KnownName*> m_attributeNames;
    std::vector<const char*> m_pointers;
    std::string m_text;
};

ContentScanner::ContentScanner(ContentEvents& events) : m_lexer(std::make_unique<Lexer>(*this, events)) {}

ContentScanner::~ContentScanner() = default;

bool ContentScanner::Scan(std::initializer_list<std::string_view> pieces) {
    for (std::string_view piece : pieces) {
        if (!ScanNext(piece)) {
            return false;
        }
    }
    // Scanning every piece is not enough: the root must also be closed.
    return Finished();
}

bool ContentScanner::ScanNext(std::string_view piece) {
    // The declaration is looked for only while no bytes have been consumed, with the base still 0.
    bool first = m_base == 0;  // the XML declaration's place
    if (!m_lexer->Run(piece, m_base, first)) {
        return false;
    }
    // The base grows only after a piece scans, so the next piece's offsets follow on from it.
    m_base += piece.size();
    return true;
}

bool ContentScanner::Finished() const {
    return m_lexer->Finished();
}

XmlName ContentScanner::ElementName(const char* name) const {
    return m_lexer->ElementName(name);
}

XmlName ContentScanner::AttributeName(const char* name) const {
    return m_lexer->AttributeName(name);
}

}  // namespace host::ods
