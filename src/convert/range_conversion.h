// Range conversion: gives every cell of a scope that shows a number the converted number.
//
// A cell is converted when its displayed text passes the numeric test (numeric_text.h) and it
// holds no formula. The number converted is the stored number for a number cell (not the rounded
// display) and the number read from the text for a text cell ("0042" becomes 106.68 in inches to
// centimetres). The cell keeps its format. Empty cells, words, dates shown as dates, percentages,
// booleans and error values stay as they are.
//
// The conversion is read from the selector position for every cell that passes the test; a
// position outside 0 to 37 changes nothing. Cells are visited row by row, each row left to right,
// and only present cells cost anything.
//
// Failures are not caught: a failing host operation or an overflow ends the conversion at that
// cell with a host::Failure whose description names the sheet and cell.
//
// The sheets of an entire workbook may be converted side by side (SetSheetThreads), where the
// workbook allows it (host::Workbook::SheetsSideBySide); otherwise the rows of a whole sheet may be,
// in bands, where the sheet allows it (host::Worksheet::RowsSideBySide). The selector is then
// called from several threads at once. What the caller is told stays as on one thread: the
// observer is called on the calling thread, for the same cells in the same order, and a failure is
// the first in tab order, told after the cells before it. Only the workbook differs after a
// failure: sheets (or rows) after the failing one may have been converted in part, so a workbook
// whose conversion failed is not to be saved (the program quits it unsaved).
#pragma once

#include <algorithm>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "host/contract/host.h"
#include "host/contract/number_locale.h"

namespace convert {

// The conversion selector's current position.
using SelectorPosition = std::function<int()>;

// Told of every cell converted.
struct ConvertedCell {
    const host::Worksheet& sheet;
    int32_t row;
    int32_t column;
    double before;
    double after;
};
using ConversionObserver = std::function<void(const ConvertedCell&)>;

class RangeConversion {
public:
    RangeConversion(SelectorPosition selector, host::NumberLocale locale, ConversionObserver observer = {});

    // How many threads at most share the sheets of ConvertEntireWorkbook, or the rows of a whole
    // sheet; 1 (the default) keeps every call on the calling thread.
    void SetSheetThreads(size_t threads) { m_sheetThreads = std::max<size_t>(threads, 1); }
    // A whole sheet is cut into bands of rows only where each band has at least this many.
    static constexpr int32_t kRowsPerBand = 4096;

    // Every worksheet of the workbook, in tab order, hidden ones included.
    void ConvertEntireWorkbook(host::Workbook& workbook);
    // The sheet that was active when the workbook was opened.
    void ConvertActiveSheet(host::Workbook& workbook);
    // The block, on its own sheet. A block of whole columns or rows is clipped to the used range.
    void ConvertBlock(const host::Range& block);

private:
    struct Kept;
    // What one thread converts at a time: a block of a sheet, or all of it when rect is none.
    struct Part {
        host::Worksheet* sheet;
        std::optional<host::Rect> rect;
    };
    void ConvertSideBySide(const std::vector<Part>& parts);
    void ConvertWholeSheet(host::Worksheet& sheet);
    // Cells converted are told to the observer, or kept in kept when it is given.
    void ConvertRect(host::Worksheet& sheet, const host::Rect& rect, Kept* kept = nullptr);
    void ConvertCell(host::Worksheet& sheet, host::Cell& cell, Kept* kept);
    // Converts the cell's number before, which passed the numeric test.
    void Convert(host::Worksheet& sheet, host::Cell& cell, double before, Kept* kept);

    SelectorPosition m_selector;
    host::NumberLocale m_locale;
    bool m_readsPlainNumbers;
    ConversionObserver m_observer;
    size_t m_sheetThreads = 1;
};

}  // namespace convert
