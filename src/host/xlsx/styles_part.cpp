/*
 * Reads the styles part with an event reader that tracks element depth. The root must be
 * styleSheet, each depth-2 element selects a section, and depth-3 numFmt and xf elements in those
 * sections fill two tables. Each numFmt maps a format id to its code. Each xf appends its format
 * id in document order, so an xf's position in the list is its index. ParseStyles runs the reader
 * over the whole text and hands both tables to Styles::FromTables.
 */
#include "host/xlsx/styles_part.h"

#include <charconv>

#include "host/containers/zip/xml.h"

namespace host::xlsx {

namespace {

// from_chars leaves number untouched when nothing parses, so "abc" gives 0, while "12x" gives 12
// because only a leading number is read.
int ToInt(std::string_view value) {
    int number = 0;
    std::from_chars(value.data(), value.data() + value.size(), number);
    return number;
}

class StylesReader : public XmlReader {
public:
    std::map<int, std::string> codes;
    std::vector<int> xfFormats;

protected:
    void OnStart(const char* rawName, const char** attributes) override {
        ++m_depth;
        XmlName name = XmlName::Split(rawName);
        if (m_depth == 1) {
            if (!name.IsMain("styleSheet")) {
                Fail("the root element is not a style sheet");
            }
        } else if (m_depth == 2) {
            m_section = name.IsMain("numFmts")   ? Section::NumFmts
                        : name.IsMain("cellXfs") ? Section::CellXfs
                                                 : Section::None;
        } else if (m_depth == 3 && m_section == Section::NumFmts && name.IsMain("numFmt")) {
            // -1 marks a numFmt written without numFmtId.
            int id = -1;
            std::string code;
            for (const char** a = attributes; *a; a += 2) {
                std::string_view key = a[0];
                if (key == "numFmtId") {
                    id = ToInt(a[1]);
                } else if (key == "formatCode") {
                    code = a[1];
                }
            }
            // A missing or negative id skips the entry, and a repeated id overwrites the earlier
            // code.
            if (id >= 0) {
                codes[id] = std::move(code);
            }
        } else if (m_depth == 3 && m_section == Section::CellXfs && name.IsMain("xf")) {
            // An xf without numFmtId counts as format 0. It is still appended, so later xfs keep
            // their indices.
            int id = 0;
            for (const char** a = attributes; *a; a += 2) {
                if (std::string_view(a[0]) == "numFmtId") {
                    id = ToInt(a[1]);
                }
            }
            xfFormats.push_back(id);
        }
    }

    void OnEnd(const char*) override { --m_depth; }

private:
    enum class Section { None, NumFmts, CellXfs };
    int m_depth = 0;
    Section m_section = Section::None;
};

}  // namespace

Styles ParseStyles(std::string_view xml) {
    StylesReader reader;
    reader.Parse(xml);
    return Styles::FromTables(std::move(reader.codes), std::move(reader.xfFormats));
}

}  // namespace host::xlsx
