// The number format of every cell format of a workbook, as every file format keeps them: cell
// formats name a format id, and an id's code is the workbook's own or else the built-in one.
// Each code is parsed once, when first shown, or all at once by ParseAll.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/text/number_format/number_format.h"

namespace host::numfmt {

class FormatTable {
public:
    // The workbook's own code of a format id.
    void AddCode(int id, std::string code) { m_codes[id] = std::move(code); }
    // The next cell format, showing numbers by format id.
    void AddCellFormat(int id) { m_cellFormats.push_back(id); }
    size_t CellFormatCount() const { return m_cellFormats.size(); }

    // The number format of cell format index; General past the end and for an id that is neither
    // the workbook's own nor built in.
    const NumberFormat& FormatOf(uint32_t index) const;
    // Parses every cell format's code now: from then on FormatOf only reads, and may be called
    // from several threads at once, until a cell format is added.
    void ParseAll() const;

private:
    std::map<int, std::string> m_codes;
    std::vector<int> m_cellFormats;
    mutable std::vector<std::shared_ptr<const NumberFormat>> m_byCellFormat;
    mutable std::map<int, std::shared_ptr<const NumberFormat>> m_byId;
};

}  // namespace host::numfmt
