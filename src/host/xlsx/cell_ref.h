// A1-style cell references as the package writes them ("B3", "A1:C9").
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "host/contract/host.h"

namespace host::xlsx {

struct CellPosition {
    int32_t row = 0;
    int32_t column = 0;
};

// "B3" (no "$"); none when malformed or outside the sheet.
std::optional<CellPosition> ParseCellRef(std::string_view text);
// "A1:C9" or a single cell; none when malformed, outside the sheet or reversed.
std::optional<Rect> ParseRangeRef(std::string_view text);
std::string CellRefText(int32_t row, int32_t column);
std::string RangeRefText(const Rect& rect);

}  // namespace host::xlsx
