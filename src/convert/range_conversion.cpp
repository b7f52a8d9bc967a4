#include "convert/range_conversion.h"

#include <algorithm>
#include <cmath>

#include "convert/catalogue.h"
#include "convert/numeric_text.h"

namespace convert {

RangeConversion::RangeConversion(SelectorPosition selector, host::NumberLocale locale, ConversionObserver observer)
    : m_selector(std::move(selector)),
      m_locale(std::move(locale)),
      m_readsPlainNumbers(ReadsPlainNumbers(m_locale)),
      m_observer(std::move(observer)) {}

void RangeConversion::ConvertEntireWorkbook(host::Workbook& workbook) {
    for (const auto& sheet : workbook.Worksheets()) {
        ConvertSheet(*sheet);
    }
}

void RangeConversion::ConvertActiveSheet(host::Workbook& workbook) {
    std::shared_ptr<host::Worksheet> sheet = workbook.ActiveSheet();
    if (sheet) {
        ConvertSheet(*sheet);
    }
}

void RangeConversion::ConvertSheet(host::Worksheet& sheet) {
    host::Range used = sheet.UsedRange();
    int32_t lastRow = used.Rows(used.RowsCount()).Row();
    int32_t lastColumn = used.Columns(used.ColumnsCount()).Column();
    ConvertRect(sheet, {1, 1, lastRow, lastColumn});
}

void RangeConversion::ConvertBlock(const host::Range& block) {
    host::Worksheet& sheet = *block.Worksheet();
    host::Range used = sheet.UsedRange();
    host::Rect rect{block.Row(), block.Column(), block.Rows(block.RowsCount()).Row(),
                    block.Columns(block.ColumnsCount()).Column()};
    // Cells past the used range are empty; clipping makes a block of whole columns cheap.
    rect.lastRow = std::min(rect.lastRow, used.Rows(used.RowsCount()).Row());
    rect.lastColumn = std::min(rect.lastColumn, used.Columns(used.ColumnsCount()).Column());
    if (rect.lastRow >= rect.firstRow && rect.lastColumn >= rect.firstColumn) {
        ConvertRect(sheet, rect);
    }
}

void RangeConversion::ConvertRect(host::Worksheet& sheet, const host::Rect& rect) {
    sheet.ForEachPresentCell(rect, [&](host::Cell& cell) {
        try {
            ConvertCell(sheet, cell);
        } catch (const host::Failure& failure) {
            throw host::Failure(failure.Number(), failure.Description() + " (sheet \"" + sheet.Name() + "\", cell " +
                                                      host::ColumnLetters(cell.Column()) + std::to_string(cell.Row()) +
                                                      ")");
        }
    });
}

void RangeConversion::ConvertCell(host::Worksheet& sheet, host::Cell& cell) {
    host::StoredValue stored = cell.Stored();
    if (stored.formula || (stored.kind != host::StoredKind::Number && stored.kind != host::StoredKind::Text)) {
        return;
    }
    double before = stored.number;
    // A number shown as a plain number passes the numeric test: the text need not be made.
    double magnitude = std::fabs(stored.number);
    bool plain = stored.kind == host::StoredKind::Number && m_readsPlainNumbers &&
                 (magnitude == 0 || (magnitude >= kSmallestPlainMagnitude && magnitude <= kLargestPlainMagnitude)) &&
                 cell.ShowsPlainNumber(m_locale);
    if (!plain) {
        std::optional<double> shown = ReadShownNumber(cell.Text(), m_locale);
        if (!shown) {
            return;
        }
        if (stored.kind == host::StoredKind::Text) {
            before = *shown;
        }
    }
    int position = m_selector();
    std::optional<double> after = ConvertNumber(position, before);
    if (!after) {
        return;
    }
    cell.SetValue(*after);
    if (m_observer) {
        m_observer({sheet, cell.Row(), cell.Column(), before, *after});
    }
}

}  // namespace convert
