/*
 * Fills Styles by a streaming read of a part's style elements, stopping at office:body. Cell
 * styles map to their parent and data style, and table styles map to whether they are hidden.
 * Number data styles are kept as trees of StyleNode for FormatCodeOf. FormatOf then resolves a
 * cell style through its parents to a data style and caches the parsed format; each Read clears
 * that cache.
 */
#include "host/ods/styles.h"

#include <cstring>
#include <vector>

#include "host/containers/zip/xml.h"
#include "host/ods/odf_namespaces.h"

namespace host::ods {

namespace {

// Matches elements of the number namespace whose local name ends in "-style" after at least one
// more character, such as date-style or number-style.
bool IsDataStyle(const XmlName& name) {
    return name.uri == kNumberNs && name.local.size() > 6 && name.local.substr(name.local.size() - 6) == "-style";
}

}  // namespace

class Styles::Reader : public XmlReader {
public:
    explicit Reader(Styles& styles) : m_styles(styles) { WantText(true); }

protected:
    void OnStart(const char* raw, const char** attributes) override {
        XmlName name = XmlName::Split(raw);
        if (name.uri == kOfficeNs && name.local == "body") {
            Stop();  // the cells are content_part's business
            return;
        }
        // Inside an open data style every element, whatever its namespace, becomes a child of the
        // innermost open node, so the tree keeps the element order that the format code is built
        // from.
        if (!m_open.empty()) {
            StyleNode node;
            node.name = std::string(name.local);
            ReadAttributes(node, attributes);
            StyleNode* parent = m_open.back();
            parent->children.push_back(std::move(node));
            m_open.push_back(&parent->children.back());
            return;
        }
        if (IsDataStyle(name)) {
            m_current = StyleNode{};
            m_current.name = std::string(name.local);
            ReadAttributes(m_current, attributes);
            m_open.push_back(&m_current);
            return;
        }
        // A later part's style of the same name replaces the earlier entry, so content.xml's
        // automatic styles win over those of styles.xml.
        if (name.uri == kStyleNs && (name.local == "style" || name.local == "default-style")) {
            m_family.clear();
            std::string styleName, parent, dataStyle;
            for (const char** a = attributes; *a; a += 2) {
                XmlName attribute = XmlName::Split(a[0]);
                if (attribute.local == "family") {
                    m_family = a[1];
                } else if (attribute.local == "name") {
                    styleName = a[1];
                } else if (attribute.local == "parent-style-name") {
                    parent = a[1];
                } else if (attribute.local == "data-style-name") {
                    dataStyle = a[1];
                }
            }
            // The name is kept for a table-properties child, which carries no name of its own.
            m_styleName = styleName;
            if (m_family == "table-cell") {
                if (name.local == "default-style") {
                    m_styles.m_defaultDataStyle = dataStyle;
                } else {
                    m_styles.m_cellStyles[styleName] = {parent, dataStyle};
                }
            }
            return;
        }
        if (name.uri == kStyleNs && name.local == "table-properties" && m_family == "table") {
            for (const char** a = attributes; *a; a += 2) {
                if (XmlName::Split(a[0]).local == "display") {
                    m_styles.m_hiddenTables[m_styleName] = std::strcmp(a[1], "false") == 0;
                }
            }
        }
    }

    void OnEnd(const char* raw) override {
        if (m_open.empty()) {
            XmlName name = XmlName::Split(raw);
            if (name.uri == kStyleNs && (name.local == "style" || name.local == "default-style")) {
                m_family.clear();
            }
            return;
        }
        m_open.pop_back();
        // The outermost data style element has closed, so it is filed under its own name attribute
        // and the collected tree is moved out of m_current.
        if (m_open.empty()) {
            std::string styleName(m_current.Attribute("name"));
            m_styles.m_dataStyles[styleName] = std::move(m_current);
        }
    }

    void OnText(std::string_view text) override {
        if (!m_open.empty()) {
            m_open.back()->text += text;
        }
    }

private:
    static void ReadAttributes(StyleNode& node, const char** attributes) {
        for (const char** a = attributes; *a; a += 2) {
            node.attributes[std::string(XmlName::Split(a[0]).local)] = a[1];
        }
    }

    Styles& m_styles;
    StyleNode m_current;
    std::vector<StyleNode*> m_open;  // the data style and its open descendants
    std::string m_family;
    std::string m_styleName;
};

void Styles::Read(std::string_view xml) {
    Reader reader(*this);
    reader.Parse(xml);
    // Cached formats may rest on styles that this part has just added or replaced, so they are
    // dropped.
    m_formats.clear();
}

const numfmt::NumberFormat& Styles::FormatOf(std::string_view cellStyle) const {
    auto cached = m_formats.find(cellStyle);
    if (cached != m_formats.end()) {
        return *cached->second;
    }
    std::string dataStyle;
    std::string_view name = cellStyle;
    // Walks up the parent chain until a style names a data style; the 32-step cap ends a chain
    // that loops. Example: ce1 with parent Default, where only Default names N2, yields N2.
    for (int depth = 0; depth < 32 && dataStyle.empty(); ++depth) {
        auto found = m_cellStyles.find(name);
        if (found == m_cellStyles.end()) {
            break;
        }
        dataStyle = found->second.dataStyle;
        name = found->second.parent;
    }
    // A style with no data style anywhere up its chain, or an unknown style name, falls back to
    // the default cell style's data style.
    if (dataStyle.empty()) {
        dataStyle = m_defaultDataStyle;
    }
    auto style = m_dataStyles.find(dataStyle);
    auto format = std::make_shared<const numfmt::NumberFormat>(
        style == m_dataStyles.end() ? numfmt::NumberFormat::General()
                                    : numfmt::NumberFormat::Parse(FormatCodeOf(style->second, m_dataStyles)));
    // The reference stays valid until the next Read clears the cache.
    return *m_formats.emplace(std::string(cellStyle), std::move(format)).first->second;
}

bool Styles::HiddenTable(std::string_view tableStyle) const {
    auto found = m_hiddenTables.find(tableStyle);
    return found != m_hiddenTables.end() && found->second;
}

}  // namespace host::ods
