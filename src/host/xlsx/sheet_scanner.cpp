/*
 * Reads the markup of a range of a worksheet with a small hand-written lexer instead of a general
 * XML parser. Each start tag, end tag and piece of decoded text goes to SheetEvents with its
 * offset and length. A simple cell is handed over whole as one PlainCellMarkup. Element and
 * attribute names are expanded with the namespace bindings given for the range, and attributes are
 * passed as a null-ended list of name and value pointers. Markup outside the narrow subset read
 * here makes the scan answer false: comments, CDATA, processing instructions, namespace
 * declarations, unbound prefixes and text that fails to decode. FindEndTag locates a closing tag
 * by its qualified name with a byte search.
 */
#include "host/xlsx/sheet_scanner.h"

#include <cstring>
#include <deque>

#include "host/containers/zip/xml_lexing.h"

namespace host::xlsx {

namespace {

using xml::IsNameStart;
using xml::IsSpace;
using xml::kSeparator;
using xml::kXmlNs;

class Scanner {
public:
    Scanner(std::string_view document, size_t end, const SheetBindings& bindings, SheetEvents& events)
        : m_doc(document.data()), m_end(end), m_bindings(bindings), m_events(events) {}

    // The plain path is tried only while exactly one element opened since begin is still open.
    // Whenever it declines, the same bytes are read again as an ordinary tag. Success needs the
    // range consumed exactly and every element opened in it closed again.
    bool Run(size_t p) {
        while (p < m_end) {
            if (m_doc[p] != '<') {
                if (!Text(p)) {
                    return false;
                }
            } else if (!(m_open.size() == 1 && PlainCell(p)) && !Tag(p)) {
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
        // A '<' as the last byte of the range cannot start a tag.
        if (p + 1 >= m_end) {
            return false;
        }
        char next = m_doc[p + 1];
        if (next == '/') {
            return EndTag(p);
        }
        return IsNameStart(next) && StartTag(p);  // comments, CDATA and instructions go to expat
    }

    // A plain cell (PlainCellMarkup) at p read in one go; false, with p where it was, when the
    // markup there is not one or the reader declines it.
    bool PlainCell(size_t& p) {
        size_t q = p + 1;
        std::string_view name;
        // Only c or prefix:c qualify: "x:c" passes, while "abc" fails because the byte before c is
        // not a colon.
        if (!Name(q, name) || name.back() != 'c' || (name.size() > 1 && name[name.size() - 2] != ':')) {
            return false;
        }
        // The expansion of the last name used is kept, so a run of cells written alike skips the
        // lookup in ElementName.
        if (name != m_plainWritten) {
            const std::string* expanded = ElementName(name);
            if (!expanded) {
                return false;
            }
            m_plainWritten = name;
            m_plainExpanded = expanded;
        }
        PlainCellMarkup cell;
        cell.name = *m_plainExpanded;
        cell.offset = p;
        bool empty = false;
        if (!PlainAttributes(q, cell, empty)) {
            return false;
        }
        // The start tag's length, through its ">" or "/>".
        cell.length = q - p;
        if (empty) {
            // An empty cell has no end tag, so endOffset points at its start tag.
            cell.endOffset = p;
        } else {
            std::string_view prefix = name.substr(0, name.size() - 1);
            // Only <c ...></c> and <c ...><v>text</v></c> qualify, with the cell's own prefix and
            // no white space between tags. The prefix keeps its colon: for x:c it is "x:", so
            // "<x:v>" takes 2 + 3 = 5 bytes and "</x:v>" takes 2 + 4 = 6.
            if (q + 1 < m_end && m_doc[q] == '<' && m_doc[q + 1] != '/') {
                // <v>text</v>, written with the cell's prefix
                if (!PlainTag(q + 1, prefix, 'v')) {
                    return false;
                }
                q += prefix.size() + 3;
                size_t text = q;
                // The value ends at the first byte outside kPlainText. That byte must be the '<'
                // of the closing v, otherwise the cell is declined.
                while (q < m_end && xml::kPlainText[static_cast<unsigned char>(m_doc[q])]) {
                    ++q;
                }
                if (q + 1 >= m_end || m_doc[q] != '<' || m_doc[q + 1] != '/' || !PlainTag(q + 2, prefix, 'v')) {
                    return false;
                }
                cell.hasValue = true;
                cell.value = std::string_view(m_doc + text, q - text);
                q += prefix.size() + 4;
            }
            if (q + 1 >= m_end || m_doc[q] != '<' || m_doc[q + 1] != '/' || !PlainTag(q + 2, prefix, 'c')) {
                return false;
            }
            cell.endOffset = q;
            cell.endLength = prefix.size() + 4;
            q += cell.endLength;
        }
        // The events may still refuse the cell. p moves only once they accept it, so on refusal
        // Run reads the same markup again as tags.
        if (!m_events.PlainCell(cell)) {
            return false;
        }
        p = q;
        return true;
    }

    // Attributes r, s and t, each once, with plain values, through ">" or "/>".
    bool PlainAttributes(size_t& q, PlainCellMarkup& cell, bool& empty) {
        while (true) {
            size_t spaceBegin = q;
            xml::SkipSpace(m_doc, q, m_end);
            // q + 1 must be readable for the '=' and "/>" checks below.
            if (q + 1 >= m_end) {
                return false;
            }
            char c = m_doc[q];
            if (c == '>' || c == '/') {
                empty = c == '/';
                q += empty ? 2 : 1;
                // For "/>" the byte after '/' must be '>'.
                return !empty || m_doc[q - 1] == '>';
            }
            // Each attribute must follow white space and be a single letter r, s or t with '='
            // right after it, and at most three fit. So "r = ..." or an attribute with any other
            // name declines the cell.
            if (q == spaceBegin || (c != 'r' && c != 's' && c != 't') || m_doc[q + 1] != '=' ||
                cell.attributeCount == 3) {
                return false;
            }
            // A letter written twice declines the cell as well.
            for (int i = 0; i < cell.attributeCount; ++i) {
                if (cell.attributes[i].first == c) {
                    return false;
                }
            }
            q += 2;
            if (q >= m_end || (m_doc[q] != '"' && m_doc[q] != '\'')) {
                return false;
            }
            char quote = m_doc[q++];
            size_t value = q;
            // The value stops at the first byte outside kPlainValue. Tab and newline are refused
            // too, since an XML parser reports them in attribute values as spaces, so only values
            // that pass through unchanged are taken.
            while (q < m_end && xml::kPlainValue[static_cast<unsigned char>(m_doc[q])] && m_doc[q] != '\t' &&
                   m_doc[q] != '\n') {
                ++q;
            }
            if (q >= m_end || m_doc[q] != quote) {
                return false;
            }
            cell.attributes[cell.attributeCount++] = {c, std::string_view(m_doc + value, q - value)};
            ++q;
        }
    }

    // prefix, then local, then ">" at doc[at].
    bool PlainTag(size_t at, std::string_view prefix, char local) const {
        // The bound check keeps the local letter and the '>' inside the range.
        return at + prefix.size() + 2 <= m_end && std::string_view(m_doc + at, prefix.size()) == prefix &&
               m_doc[at + prefix.size()] == local && m_doc[at + prefix.size() + 1] == '>';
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
        // Start gets the tag's offset and its full length through ">" or "/>". An empty element
        // then gets End at the same offset with length 0 and is never pushed onto m_open.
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
        return xml::Attributes(m_doc, p, m_end, empty, [this](size_t& at) { return Attribute(at); });
    }

    bool EndTag(size_t& p) {
        size_t begin = p;
        p += 2;
        // The end tag must repeat the written name of the innermost open element, prefix included.
        // An end tag with nothing open fails.
        if (m_open.empty() || !xml::EndTagClosing(m_doc, p, m_end, m_open.back().written)) {
            return false;
        }
        const std::string* expanded = m_open.back().expanded;
        m_open.pop_back();
        m_events.End(expanded->c_str(), begin, p - begin);
        return true;
    }

    bool Name(size_t& p, std::string_view& name) const { return xml::Name(m_doc, p, m_end, name); }

    // name="value" or name='value' with white space around "=": the name and the value kept,
    // each ended by a null, in m_values.
    bool Attribute(size_t& p) {
        std::string_view name;
        // The bindings are fixed for the whole range, so a tag that declares a namespace cannot be
        // expanded here.
        if (!Name(p, name) || name == "xmlns" || name.substr(0, 6) == "xmlns:") {
            return false;  // declarations inside sheetData are rare: expat keeps them
        }
        char quote = 0;
        if (!xml::ValueOpening(m_doc, p, m_end, quote)) {
            return false;
        }
        // These vectors only grow and are reused by later tags; m_attributeCount tells how many
        // entries belong to the current tag.
        if (m_attributeCount == m_names.size()) {
            m_names.emplace_back();
            m_valueOffsets.emplace_back();
            m_nameOffsets.emplace_back();
        }
        std::pair<std::string_view, std::string_view>& parts = m_names[m_attributeCount];
        size_t colon = name.find(':');
        // Offsets are stored instead of pointers because m_values may reallocate as it grows.
        // AttributeList makes the pointers only after every attribute is in.
        m_nameOffsets[m_attributeCount] = m_values.size();
        // An unprefixed attribute is in no namespace: the default namespace applies to element
        // names only.
        if (colon == std::string_view::npos) {
            parts = {std::string_view(), name};
            m_values += name;
        } else {
            // A prefixed name is stored as uri, separator, local name, separator, prefix. For
            // example r:id with r bound to U gives U, kSeparator, id, kSeparator, r.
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

    bool Value(size_t& p, char quote) {
        if (!xml::AttributeValue(m_doc, p, m_end, quote, m_values)) {
            return false;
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
        // The list ends with a null. It points into m_values and m_pointers, so it holds only
        // until the next start tag is read.
        m_pointers.push_back(nullptr);
        return m_pointers.data();
    }

    // Text up to the next tag, handed on decoded.
    bool Text(size_t& p) {
        // Text that CharacterData cannot decode yields no value, and the scan ends with false.
        std::optional<std::string_view> text = xml::CharacterData(m_doc, p, m_end, m_text);
        if (!text) {
            return false;
        }
        m_events.Text(*text);
        return true;
    }

    const std::string* Namespace(std::string_view prefix) const {
        // Bindings are searched from the back, so a later binding of the same prefix wins. A
        // prefix bound to an empty URI counts as unbound, while an empty default namespace comes
        // back as an empty string. xml resolves even when it is absent from the bindings.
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
        // Names seen before are answered from the cache, so each written name is expanded once per
        // scan.
        for (const ExpandedName& known : m_elementNames) {
            if (known.written == written) {
                return &known.expanded;
            }
        }
        size_t colon = written.find(':');
        std::string expanded;
        if (colon == std::string_view::npos) {
            const std::string* uri = Namespace(std::string_view());
            // With no default namespace, or an empty one, an unprefixed element keeps its bare
            // name; otherwise it becomes uri, separator, name.
            expanded = uri && !uri->empty() ? *uri + kSeparator + std::string(written) : std::string(written);
        } else {
            const std::string* uri = Namespace(written.substr(0, colon));
            if (!uri) {
                return nullptr;
            }
            // A prefixed element also carries its prefix after a second separator: x:c with x
            // bound to U becomes U, kSeparator, c, kSeparator, x.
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
    // Elements opened since begin and not yet closed, innermost last.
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
    // The name plain cells were last written with, and its expansion.
    std::string_view m_plainWritten;
    const std::string* m_plainExpanded = nullptr;
};

}  // namespace

// Answers the offset and length of the first "</qualifiedName" at or after from that is followed
// by optional white space and '>'. For example "</sheetData >" gives length 13. A hit followed by
// any other byte, as in "</sheetDataX>", is passed over, and the search resumes one byte later.
std::optional<std::pair<size_t, size_t>> FindEndTag(std::string_view document, size_t from,
                                                    std::string_view qualifiedName) {
    std::string tag = "</" + std::string(qualifiedName);
    // memmem skips ahead by the tag's bytes; find would compare the tag at every "<" of the sheet.
    auto find = [&](size_t start) {
        // from may lie past the end of the document; the guard keeps the length given to memmem
        // from wrapping below zero.
        if (start > document.size()) {
            return std::string_view::npos;
        }
        const void* hit = memmem(document.data() + start, document.size() - start, tag.data(), tag.size());
        return hit ? static_cast<size_t>(static_cast<const char*>(hit) - document.data()) : std::string_view::npos;
    };
    for (size_t at = find(from); at != std::string_view::npos; at = find(at + 1)) {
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
    // Offsets given to the events count from the start of document, not from begin, and the scan
    // reads only up to end.
    return Scanner(document, end, bindings, events).Run(begin);
}

}  // namespace host::xlsx
