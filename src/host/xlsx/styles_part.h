// The styles part (xl/styles.xml) as far as displayed text needs it: the number format of every
// cell format (xf), each format code parsed once.
#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/number_format/format_table.h"

namespace host::xlsx {

class Styles {
public:
    // Throws XmlError.
    static Styles Parse(std::string_view xml);
    // From tables already read (the binary workbook's styles part): custom codes by format id, and
    // the format id of every cell format.
    static Styles FromTables(std::map<int, std::string> codes, std::vector<int> xfFormats);

    // How many cell formats there are; a cell's s attribute must be below it (a workbook without
    // a styles part has the one default format).
    size_t Count() const { return std::max<size_t>(m_formats.CellFormatCount(), 1); }
    // The number format of cell format xf (General past the end).
    const numfmt::NumberFormat& FormatOf(uint32_t xf) const { return m_formats.FormatOf(xf); }

private:
    numfmt::FormatTable m_formats;
};

}  // namespace host::xlsx
