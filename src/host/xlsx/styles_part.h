// The styles part (xl/styles.xml) as far as displayed text needs it: the number format of every
// cell format (xf), each format code parsed once.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/number_format/number_format.h"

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
    size_t Count() const { return m_xfFormats.empty() ? 1 : m_xfFormats.size(); }
    // The number format of cell format xf (General past the end).
    const numfmt::NumberFormat& FormatOf(uint32_t xf) const;

private:
    std::map<int, std::string> m_codes;  // custom codes by numFmtId
    std::vector<int> m_xfFormats;        // numFmtId of every cell format
    mutable std::vector<std::shared_ptr<const numfmt::NumberFormat>> m_byXf;
    mutable std::map<int, std::shared_ptr<const numfmt::NumberFormat>> m_byId;
};

}  // namespace host::xlsx
