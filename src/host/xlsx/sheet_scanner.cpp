#include "host/xlsx/sheet_scanner.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <deque>

#include "host/text/utf8.h"

namespace host::xlsx {

namespace {

constexpr char kSeparator = '\x01';  // as expat is told to join a name's parts
constexpr std::string_view kXmlNs = "http://www.w3.org/XML/1998/namespace";

// Bytes that stand for themselves in text: printable ASCII but for the markup characters, tab
// and line feed. Everything else is looked at one by one.
constexpr std::array<bool, 256> PlainBytes(std::string_view special) {
    std::array<bool, 256> plain{};
    for (int c = 0x20; c < 0x80; ++c) {
        plain[c] = special.find(static_cast<char>(c)) == std::string_view::npos;
    }
    plain['\t'] = plain['\n'] = true;
    return plain;
}
constexpr std::array<bool, 256> kPlainText = PlainBytes("<&>");
constexpr std::array<bool, 256> kPlainValue = PlainBytes("<&\"'");

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool IsNameStart(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

bool IsNameChar(char c) {
    return IsNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

// Code points a document may hold.
bool IsXmlChar(uint32_t code) {
    return code == 0x9 || code == 0xA || code == 0xD || (code >= 0x20 && code <= 0xD7FF) ||
           (code >= 0xE000 && code <= 0xFFFD) || (code >= 0x10000 && code <= 0x10FFFF);
}

class Scanner {
public:
    Scanner(std::string_view document, size_t end, const SheetBindings& bindings, SheetEvents& events)
        : m_doc(document.data()), m_end(end), m_bindings(bindings), m_events(events) {}

    bool Run(size_t p) {
        while (p < m_end) {
            if (!(m_doc[p] == '<' ? Tag(p) : Text(p))) {
                return false;
            }
        }
        return p == m_end && m_open.empty();
    }

private:
    struct ExpandedName {
        std::string_view written;
        std::string expanded;
    };

    bool Tag(size_t& p) {
        if (p + 1 >= m_end) {
            return false;
        }
        char next = m_doc[p + 1];
        if (next == '/') {
            return EndTag(p);
        }
        return IsNameStart(next) && StartTag(p);  // comments, CDATA and instructions go to expat
    }

    bool StartTag(size_t& p) {
        size_t begin = p++;
        std::string_view name;
        if (!Name(p, name)) {
            return false;
        }
        const std::string* expanded = ElementName(name);
        if (!expanded) {
            return false;
        }
        bool empty = false;
        if (!Attributes(p, empty) || !UniqueAttributes()) {
            return false;
        }
        const char** attributes = AttributeList();
        m_events.Start(expanded->c_str(), attributes, begin, p - begin);
        if (empty) {
            m_events.End(expanded->c_str(), begin, 0);
        } else {
            m_open.push_back(ExpandedPair{name, expanded});
        }
        return true;
    }

    // The attributes of a start tag through its ">" or "/>" (empty says which).
    bool Attributes(size_t& p, bool& empty) {
        m_values.clear();
        m_attributeCount = 0;
        while (true) {
            size_t spaceBegin = p;
            while (p < m_end && IsSpace(m_doc[p])) {
                ++p;
            }
            if (p >= m_end) {
                return false;
            }
            if (m_doc[p] == '>') {
                ++p;
                return true;
            }
            if (m_doc[p] == '/') {
                empty = true;
                p += 2;
                return p <= m_end && m_doc[p - 1] == '>';
            }
            if (p == spaceBegin || !Attribute(p)) {
                return false;
            }
        }
    }

    bool EndTag(size_t& p) {
        size_t begin = p;
        p += 2;
        std::string_view name;
        if (!Name(p, name)) {
            return false;
        }
        while (p < m_end && IsSpace(m_doc[p])) {
            ++p;
        }
        if (p >= m_end || m_doc[p] != '>' || m_open.empty() || m_open.back().written != name) {
            return false;
        }
        ++p;
        const std::string* expanded = m_open.back().expanded;
        m_open.pop_back();
        m_events.End(expanded->c_str(), begin, p - begin);
        return true;
    }

    // A qualified name of ASCII letters, digits and "_-.", at most one colon inside it.
    bool Name(size_t& p, std::string_view& name) {
        size_t begin = p;
        if (p >= m_end || !IsNameStart(m_doc[p])) {
            return false;
        }
        ++p;
        bool colon = false;
        while (p < m_end) {
            char c = m_doc[p];
            if (IsNameChar(c)) {
                ++p;
            } else if (c == ':' && !colon && p + 1 < m_end && IsNameStart(m_doc[p + 1])) {
                colon = true;
                p += 2;
            } else {
                break;
            }
        }
        name = std::string_view(m_doc + begin, p - begin);
        return true;
    }

    // name="value" or name='value' with white space around "=": the name and the value kept,
    // each ended by a null, in m_values.
    bool Attribute(size_t& p) {
        std::string_view name;
        if (!Name(p, name) || name == "xmlns" || name.substr(0, 6) == "xmlns:") {
            return false;  // declarations inside sheetData are rare: expat keeps them
        }
        while (p < m_end && IsSpace(m_doc[p])) {
            ++p;
        }
        if (p >= m_end || m_doc[p] != '=') {
            return false;
        }
        ++p;
        while (p < m_end && IsSpace(m_doc[p])) {
            ++p;
        }
        if (p >= m_end || (m_doc[p] != '"' && m_doc[p] != '\'')) {
            return false;
        }
        char quote = m_doc[p++];
        if (m_attributeCount == m_names.size()) {
            m_names.emplace_back();
            m_valueOffsets.emplace_back();
            m_nameOffsets.emplace_back();
        }
        std::pair<std::string_view, std::string_view>& parts = m_names[m_attributeCount];
        size_t colon = name.find(':');
        m_nameOffsets[m_attributeCount] = m_values.size();
        if (colon == std::string_view::npos) {
            parts = {std::string_view(), name};
            m_values += name;
        } else {
            std::string_view prefix = name.substr(0, colon);
            const std::string* uri = Namespace(prefix);
            if (!uri) {
                return false;
            }
            parts = {*uri, name.substr(colon + 1)};
            ((m_values += *uri) += kSeparator) += parts.second;
            (m_values += kSeparator) += prefix;
        }
        m_values += '\0';
        m_valueOffsets[m_attributeCount] = m_values.size();
        ++m_attributeCount;
        return Value(p, quote);
    }

    // An attribute value up to its closing quote, as expat normalises it: references replaced,
    // each white space character (a CR LF pair counting as one) a space.
    bool Value(size_t& p, char quote) {
        size_t flushed = p;
        while (true) {
            if (p >= m_end) {
                return false;
            }
            auto c = static_cast<unsigned char>(m_doc[p]);
            if (kPlainValue[c] && c != '\t' && c != '\n') {
                ++p;
                continue;
            }
            m_values.append(m_doc + flushed, p - flushed);
            if (c == static_cast<unsigned char>(quote)) {
                ++p;
                break;
            }
            if (c == '"' || c == '\'') {
                m_values += static_cast<char>(c);
                ++p;
            } else if (c == '&') {
                if (!Reference(p, m_values)) {
                    return false;
                }
            } else if (c == '\t' || c == '\n' || c == '\r') {
                m_values += ' ';
                p += c == '\r' && p + 1 < m_end && m_doc[p + 1] == '\n' ? 2 : 1;
            } else if (c >= 0x80) {
                size_t from = p;
                if (!Utf8(p)) {
                    return false;
                }
                m_values.append(m_doc + from, p - from);
            } else {
                return false;  // "<" or a control character
            }
            flushed = p;
        }
        m_values += '\0';
        return true;
    }

    // Expat refuses an attribute written twice, also under two prefixes of one namespace.
    bool UniqueAttributes() const {
        for (size_t i = 1; i < m_attributeCount; ++i) {
            for (size_t k = 0; k < i; ++k) {
                if (m_names[i] == m_names[k]) {
                    return false;
                }
            }
        }
        return true;
    }

    const char** AttributeList() {
        m_pointers.clear();
        for (size_t i = 0; i < m_attributeCount; ++i) {
            m_pointers.push_back(m_values.data() + m_nameOffsets[i]);
            m_pointers.push_back(m_values.data() + m_valueOffsets[i]);
        }
        m_pointers.push_back(nullptr);
        return m_pointers.data();
    }

    // Text up to the next tag, handed on decoded: references replaced, CR LF and a lone CR made LF.
    bool Text(size_t& p) {
        size_t begin = p;
        size_t flushed = p;
        bool decoded = false;
        m_text.clear();
        while (p < m_end) {
            auto c = static_cast<unsigned char>(m_doc[p]);
            if (kPlainText[c]) {
                ++p;
                continue;
            }
            if (c == '<') {
                break;
            }
            if (c == '>') {
                if (p - begin >= 2 && m_doc[p - 1] == ']' && m_doc[p - 2] == ']') {
                    return false;  // "]]>" is not allowed in text
                }
                ++p;
            } else if (c >= 0x80) {
                if (!Utf8(p)) {
                    return false;
                }
            } else if (c == '&' || c == '\r') {
                m_text.append(m_doc + flushed, p - flushed);
                decoded = true;
                if (c == '&') {
                    if (!Reference(p, m_text)) {
                        return false;
                    }
                } else {
                    m_text += '\n';
                    p += p + 1 < m_end && m_doc[p + 1] == '\n' ? 2 : 1;
                }
                flushed = p;
            } else {
                return false;  // a control character
            }
        }
        if (decoded) {
            m_text.append(m_doc + flushed, p - flushed);
            m_events.Text(m_text);
        } else {
            m_events.Text(std::string_view(m_doc + begin, p - begin));
        }
        return true;
    }

    // One of the five predefined entities or a character reference, at "&".
    bool Reference(size_t& p, std::string& out) {
        constexpr size_t kLongest = 12;  // "&#x0010FFFF;"
        size_t limit = std::min(m_end, p + kLongest);
        const void* semicolon = std::memchr(m_doc + p, ';', limit - p);
        if (!semicolon) {
            return false;
        }
        size_t end = static_cast<size_t>(static_cast<const char*>(semicolon) - m_doc);
        std::string_view name(m_doc + p + 1, end - p - 1);
        p = end + 1;
        if (name == "lt") {
            out += '<';
        } else if (name == "gt") {
            out += '>';
        } else if (name == "amp") {
            out += '&';
        } else if (name == "apos") {
            out += '\'';
        } else if (name == "quot") {
            out += '"';
        } else {
            std::optional<uint32_t> code = CharacterReference(name);
            if (!code) {
                return false;
            }
            AppendUtf8(out, *code);
        }
        return true;
    }

    // "#65" or "#x41" naming a character a document may hold.
    static std::optional<uint32_t> CharacterReference(std::string_view name) {
        if (name.size() < 2 || name[0] != '#') {
            return std::nullopt;
        }
        bool hex = name[1] == 'x';
        std::string_view digits = name.substr(hex ? 2 : 1);
        if (digits.empty()) {
            return std::nullopt;
        }
        uint32_t code = 0;
        for (char c : digits) {
            uint32_t digit = 0;
            if (c >= '0' && c <= '9') {
                digit = static_cast<uint32_t>(c - '0');
            } else if (hex && c >= 'a' && c <= 'f') {
                digit = static_cast<uint32_t>(c - 'a' + 10);
            } else if (hex && c >= 'A' && c <= 'F') {
                digit = static_cast<uint32_t>(c - 'A' + 10);
            } else {
                return std::nullopt;
            }
            code = code * (hex ? 16 : 10) + digit;
            if (code > 0x10FFFF) {
                return std::nullopt;
            }
        }
        return IsXmlChar(code) ? std::optional<uint32_t>(code) : std::nullopt;
    }

    // One multi-byte UTF-8 sequence of a character a document may hold, at p.
    bool Utf8(size_t& p) const {
        auto at = [this](size_t i) { return static_cast<unsigned char>(m_doc[i]); };
        unsigned char lead = at(p);
        size_t length = 0;
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            low = lead == 0xE0 ? 0xA0 : 0x80;
            high = lead == 0xED ? 0x9F : 0xBF;  // no surrogates
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            low = lead == 0xF0 ? 0x90 : 0x80;
            high = lead == 0xF4 ? 0x8F : 0xBF;
        } else {
            return false;
        }
        if (p + length > m_end || at(p + 1) < low || at(p + 1) > high) {
            return false;
        }
        for (size_t k = 2; k < length; ++k) {
            if ((at(p + k) & 0xC0) != 0x80) {
                return false;
            }
        }
        if (lead == 0xEF && at(p + 1) == 0xBF && at(p + 2) >= 0xBE) {
            return false;  // U+FFFE and U+FFFF
        }
        p += length;
        return true;
    }

    const std::string* Namespace(std::string_view prefix) const {
        for (auto binding = m_bindings.rbegin(); binding != m_bindings.rend(); ++binding) {
            if (binding->first == prefix) {
                return binding->second.empty() && !prefix.empty() ? nullptr : &binding->second;
            }
        }
        static const std::string xml(kXmlNs);
        return prefix == "xml" ? &xml : nullptr;
    }

    // The element name as expat expands it; null when its prefix is not bound.
    const std::string* ElementName(std::string_view written) {
        for (const ExpandedName& known : m_elementNames) {
            if (known.written == written) {
                return &known.expanded;
            }
        }
        size_t colon = written.find(':');
        std::string expanded;
        if (colon == std::string_view::npos) {
            const std::string* uri = Namespace(std::string_view());
            expanded = uri && !uri->empty() ? *uri + kSeparator + std::string(written) : std::string(written);
        } else {
            const std::string* uri = Namespace(written.substr(0, colon));
            if (!uri) {
                return nullptr;
            }
            expanded = *uri + kSeparator + std::string(written.substr(colon + 1)) + kSeparator +
                       std::string(written.substr(0, colon));
        }
        m_elementNames.push_back({written, std::move(expanded)});
        return &m_elementNames.back().expanded;
    }

    struct ExpandedPair {
        std::string_view written;
        const std::string* expanded;
    };

    const char* m_doc;
    size_t m_end;
    const SheetBindings& m_bindings;
    SheetEvents& m_events;
    std::deque<ExpandedName> m_elementNames;  // a deque keeps each name in place
    std::vector<ExpandedPair> m_open;
    std::string m_text;
    // The current start tag's attributes: names and values one after another in m_values, each
    // name also as (namespace, local name) to find one written twice.
    std::string m_values;
    std::vector<std::pair<std::string_view, std::string_view>> m_names;
    std::vector<size_t> m_nameOffsets;
    std::vector<size_t> m_valueOffsets;
    size_t m_attributeCount = 0;
    std::vector<const char*> m_pointers;
};

}  // namespace

std::optional<std::pair<size_t, size_t>> FindEndTag(std::string_view document, size_t from,
                                                    std::string_view qualifiedName) {
    std::string tag = "</" + std::string(qualifiedName);
    for (size_t at = document.find(tag, from); at != std::string_view::npos; at = document.find(tag, at + 1)) {
        size_t p = at + tag.size();
        while (p < document.size() && IsSpace(document[p])) {
            ++p;
        }
        if (p < document.size() && document[p] == '>') {
            return std::pair{at, p + 1 - at};
        }
    }
    return std::nullopt;
}

bool ScanSheetContent(std::string_view document, size_t begin, size_t end, const SheetBindings& bindings,
                      SheetEvents& events) {
    return Scanner(document, end, bindings, events).Run(begin);
}

}  // namespace host::xlsx
