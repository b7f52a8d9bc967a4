#include "host/xml.h"

#include <expat.h>

#include <algorithm>
#include <cstring>
#include <exception>

namespace host {

namespace {

constexpr char kSeparator = '\x01';  // cannot occur in a URI or a name
constexpr size_t kFirstChunk = 1 << 20;

}  // namespace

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

XmlReader::XmlReader() : m_parser(XML_ParserCreateNS("UTF-8", kSeparator)) {
    if (!m_parser) {
        throw std::bad_alloc();
    }
    XML_SetReturnNSTriplet(m_parser, XML_TRUE);
    XML_SetUserData(m_parser, this);
    XML_SetElementHandler(m_parser, StartThunk, EndThunk);
    XML_SetStartNamespaceDeclHandler(m_parser, NamespaceThunk);
    XML_SetStartDoctypeDeclHandler(m_parser, DoctypeThunk);
    XML_SetParamEntityParsing(m_parser, XML_PARAM_ENTITY_PARSING_NEVER);
}

XmlReader::~XmlReader() {
    XML_ParserFree(m_parser);
}

void XmlReader::WantText(bool want) {
    XML_SetCharacterDataHandler(m_parser, want ? TextThunk : nullptr);
}

uint64_t XmlReader::EventOffset() const {
    return static_cast<uint64_t>(XML_GetCurrentByteIndex(m_parser));
}

uint64_t XmlReader::EventLength() const {
    return static_cast<uint64_t>(XML_GetCurrentByteCount(m_parser));
}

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
    Guarded(reader->m_parser, [&] { reader->OnStart(name, attributes); });
}

void XmlReader::EndThunk(void* self, const char* name) {
    auto* reader = static_cast<XmlReader*>(self);
    Guarded(reader->m_parser, [&] { reader->OnEnd(name); });
}

void XmlReader::TextThunk(void* self, const char* text, int length) {
    auto* reader = static_cast<XmlReader*>(self);
    Guarded(reader->m_parser, [&] { reader->OnText(std::string_view(text, static_cast<size_t>(length))); });
}

void XmlReader::NamespaceThunk(void* self, const char* prefix, const char* uri) {
    auto* reader = static_cast<XmlReader*>(self);
    Guarded(reader->m_parser, [&] { reader->OnNamespace(prefix ? prefix : "", uri ? uri : ""); });
}

void XmlReader::DoctypeThunk(void* self, const char*, const char*, const char*, int) {
    static_cast<XmlReader*>(self)->Fail("a document type declaration is not allowed in a workbook part");
}

void XmlReader::Stop() {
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
            chunk = fed - std::min<uint64_t>(fed, reached) > chunk / 2 ? chunk * 2 : kFirstChunk;
        } while (position < piece.size());
    }
}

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
    XmlName name = XmlName::Split(rawName);
    out += ' ';
    out += name.Qualified();
    out += "=\"";
    AppendEscapedAttribute(out, value);
    out += '"';
}

}  // namespace host
