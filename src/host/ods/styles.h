// The styles of an OpenDocument spreadsheet as far as cells' displayed text and tables'
// visibility need them: cell styles (with their parents and data styles), table styles, and the
// data styles, read from styles.xml and from content.xml's automatic styles.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "host/ods/data_style.h"
#include "host/text/number_format/number_format.h"

namespace host::ods {

class Styles {
public:
    // Adds the styles of a part (styles.xml, then content.xml), read up to its body. Throws XmlError.
    void Read(std::string_view xml);

    // The number format of cells of this cell style: of its data style, or its parents'; General
    // when none has one.
    const numfmt::NumberFormat& FormatOf(std::string_view cellStyle) const;
    // Whether a table of this table style is hidden (table:display="false").
    bool HiddenTable(std::string_view tableStyle) const;

private:
    struct CellStyle {
        std::string parent;
        std::string dataStyle;
    };
    class Reader;

    std::map<std::string, CellStyle, std::less<>> m_cellStyles;
    std::string m_defaultDataStyle;  // of the default cell style
    std::map<std::string, bool, std::less<>> m_hiddenTables;
    std::map<std::string, DataStyle, std::less<>> m_dataStyles;
    mutable std::map<std::string, std::shared_ptr<const numfmt::NumberFormat>, std::less<>> m_formats;
};

}  // namespace host::ods
