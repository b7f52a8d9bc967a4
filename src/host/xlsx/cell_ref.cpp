#include "host/xlsx/cell_ref.h"

namespace host::xlsx {

std::optional<CellPosition> ParseCellRef(std::string_view text) {
    size_t i = 0;
    int64_t column = 0;
    while (i < text.size() && i < 4) {
        char c = text[i];
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
        if (c < 'A' || c > 'Z') {
            break;
        }
        column = column * 26 + (c - 'A' + 1);
        ++i;
    }
    if (i == 0 || i == text.size() || i > 3) {
        return std::nullopt;
    }
    int64_t row = 0;
    size_t digits = 0;
    for (; i < text.size(); ++i) {
        char c = text[i];
        if (c < '0' || c > '9' || ++digits > 7) {
            return std::nullopt;
        }
        row = row * 10 + (c - '0');
    }
    if (row < 1 || row > kMaxRows || column > kMaxColumns) {
        return std::nullopt;
    }
    return CellPosition{static_cast<int32_t>(row), static_cast<int32_t>(column)};
}

std::optional<Rect> ParseRangeRef(std::string_view text) {
    size_t colon = text.find(':');
    std::optional<CellPosition> first = ParseCellRef(text.substr(0, colon));
    std::optional<CellPosition> last = colon == std::string_view::npos ? first : ParseCellRef(text.substr(colon + 1));
    if (!first || !last || first->row > last->row || first->column > last->column) {
        return std::nullopt;
    }
    return Rect{first->row, first->column, last->row, last->column};
}

std::string CellRefText(int32_t row, int32_t column) {
    return ColumnLetters(column) + std::to_string(row);
}

std::string RangeRefText(const Rect& rect) {
    std::string first = CellRefText(rect.firstRow, rect.firstColumn);
    if (rect.firstRow == rect.lastRow && rect.firstColumn == rect.lastColumn) {
        return first;
    }
    return first + ":" + CellRefText(rect.lastRow, rect.lastColumn);
}

}  // namespace host::xlsx
