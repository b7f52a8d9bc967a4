// The cell formats of an Office package workbook (.xlsx, .xlsb) as far as displayed text needs
// them: the number format of every cell format (xf), each format code parsed once. Each format
// reads its own styles part into the two tables this is made from. Also the format a new cell takes.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "host/contract/failure.h"
#include "host/text/number_format/format_table.h"

namespace host {

class Styles {
public:
    // Custom codes by format id, and the format id of every cell format.
    static Styles FromTables(std::map<int, std::string> codes, std::vector<int> xfFormats);

    // How many cell formats there are; a cell's format must be below it (a workbook without a
    // styles part has the one default format).
    size_t Count() const { return std::max<size_t>(m_formats.CellFormatCount(), 1); }
    // The number format of cell format xf (General past the end).
    const numfmt::NumberFormat& FormatOf(uint32_t xf) const { return m_formats.FormatOf(xf); }
    // Whether number, in cell format xf, shows as a plain number whatever the locale.
    bool ShowsPlainNumber(uint32_t xf, double number) const {
        return std::isfinite(number) && FormatOf(xf).ShowsPlainNumbers();
    }
    // Parses every cell format now: from then on the two above only read, and may be called from
    // several threads at once.
    void ParseAll() const { m_formats.ParseAll(); }

private:
    numfmt::FormatTable m_formats;
};

// Fails where a sheet part cannot take a new cell: it has no table of cells (hasTable false), or
// its table holds as many as an entry index can count.
inline void CheckRoomForNewCell(bool hasTable, size_t cells) {
    if (!hasTable) {
        throw Failure(errors::kHostError, "The sheet has no cell data to add a cell to.");
    }
    if (cells >= UINT32_MAX - 1) {
        throw Failure(errors::kHostError, "The sheet has too many cells.");
    }
}

// The cell format a cell added to a sheet takes, as the application gives it: its row's (rowStyle,
// 0 when the row has no format of its own), else that of the first column span holding it that
// has one (columns: first, last, style), else the default.
template <typename ColumnStyles>
uint32_t NewCellStyle(uint32_t rowStyle, const ColumnStyles& columns, uint32_t column) {
    if (rowStyle != 0) {
        return rowStyle;
    }
    for (const auto& span : columns) {
        if (span.style != 0 && column >= span.first && column <= span.last) {
            return span.style;
        }
    }
    return 0;
}

}  // namespace host
