// The table of cells of a sheet: finding cells, the used range, the walk in sheet order, what a
// cell stores and shows, and changing cells (which only records the change).
#include <algorithm>
#include <cmath>

#include "host/contract/sheet_table.h"
#include "host/xls/cell_records.h"
#include "host/xls/cell_table.h"
#include "host/xls/cell_table_flags.h"

namespace host::xls {

// Builds the sorted view without moving any cell. m_order starts as the identity permutation and
// is stable-sorted by CellKey, so cells with equal keys keep their file order. The indices that
// Find returns and that AppendEdits walks stay valid because m_cells itself is never reordered.
void CellTable::BuildOrder() const {
    m_order.resize(m_cells.size());
    for (uint32_t i = 0; i < m_order.size(); ++i) {
        m_order[i] = i;
    }
    std::stable_sort(m_order.begin(), m_order.end(), [this](uint32_t a, uint32_t b) {
        return CellKey(m_cells[a].row, m_cells[a].column) < CellKey(m_cells[b].row, m_cells[b].column);
    });
    m_orderStale = false;
}

// Binary search over the sorted view for the first position whose key is not below (row, column).
// It returns m_cells.size() when every cell comes before that key. For example, with cells at
// (0,0), (0,3) and (2,1), asking for (0,2) gives position 1. A stale order is rebuilt first, so
// the result is always a valid argument to Sorted.
size_t CellTable::LowerBound(uint32_t row, uint32_t column) const {
    if (m_orderStale) {
        BuildOrder();
    }
    uint64_t key = CellKey(row, column);
    size_t low = 0;
    size_t high = m_cells.size();
    while (low < high) {
        size_t middle = low + (high - low) / 2;
        const XlsCell& cell = m_cells[Sorted(middle)];
        if (CellKey(cell.row, cell.column) < key) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    return low;
}

std::optional<uint32_t> CellTable::Find(int32_t row, int32_t column) const {
    // Coordinates outside the sheet are rejected while still 1-based; otherwise a row or column of
    // 0 would wrap around when made 0-based.
    if (row < 1 || column < 1 || row > MaxRows(m_biff) || column > MaxColumns()) {
        return std::nullopt;
    }
    size_t position = LowerBound(static_cast<uint32_t>(row - 1), static_cast<uint32_t>(column - 1));
    if (position < m_cells.size()) {
        uint32_t index = Sorted(position);
        // LowerBound only gives the first cell not below the key, so the cell counts as found only
        // when both row and column match exactly.
        if (m_cells[index].row == row - 1 && m_cells[index].column == column - 1) {
            return index;
        }
    }
    return std::nullopt;
}

std::optional<Rect> CellTable::UsedRect() const {
    if (m_cells.empty()) {
        return std::nullopt;
    }
    // Starts from the largest bounds and zeros so that the first cell sets all four edges. The
    // fields are 1-based, while the cells are 0-based.
    Rect used{kMaxRows, kMaxColumns, 0, 0};
    for (const XlsCell& cell : m_cells) {
        used.firstRow = std::min<int32_t>(used.firstRow, cell.row + 1);
        used.lastRow = std::max<int32_t>(used.lastRow, cell.row + 1);
        used.firstColumn = std::min<int32_t>(used.firstColumn, cell.column + 1);
        used.lastColumn = std::max<int32_t>(used.lastColumn, cell.column + 1);
    }
    return used;
}

StoredValue CellTable::Stored(uint32_t index, const std::vector<std::string>& strings) const {
    const XlsCell& cell = m_cells[index];
    StoredValue value;
    // A cell inside an array formula or data table counts as a formula cell, whatever record holds
    // it.
    value.formula = (cell.flags & (kFormula | kInBlock)) != 0;
    switch (cell.kind) {
        case CellKind::Blank:
            break;
        case CellKind::Number:
            value.kind = StoredKind::Number;
            value.number = cell.number;
            break;
        case CellKind::SharedText:
            value.kind = StoredKind::Text;
            // For SharedText, aux indexes the caller's shared string table; it was checked against
            // that table's size when the sheet was read.
            value.text = strings[cell.aux];
            break;
        case CellKind::Text:
            value.kind = StoredKind::Text;
            value.text = m_texts[cell.aux];
            break;
        case CellKind::Boolean:
            value.kind = StoredKind::Boolean;
            // A boolean is stored as the number 0 or 1.
            value.number = cell.aux;
            break;
        case CellKind::Error:
            value.kind = StoredKind::Error;
            value.text = m_texts[cell.aux];
            break;
    }
    return value;
}

std::string CellTable::Text(uint32_t index, const std::vector<std::string>& strings, const numfmt::FormatTable& formats,
                            const NumberLocale& locale, bool date1904) const {
    const XlsCell& cell = m_cells[index];
    switch (cell.kind) {
        case CellKind::Blank:
            return {};
        case CellKind::Number:
            // Numbers go through the cell's format; date1904 picks the date base that date formats
            // count from.
            return formats.FormatOf(cell.xf).Format(cell.number, locale, date1904);
        case CellKind::SharedText:
            return formats.FormatOf(cell.xf).FormatText(strings[cell.aux]);
        case CellKind::Text:
            return formats.FormatOf(cell.xf).FormatText(m_texts[cell.aux]);
        case CellKind::Boolean:
            // Booleans show as TRUE or FALSE whatever the cell's format is.
            return cell.aux ? "TRUE" : "FALSE";
        case CellKind::Error:
            return m_texts[cell.aux];
    }
    return {};
}

bool CellTable::ShowsPlainNumber(uint32_t index, const numfmt::FormatTable& formats) const {
    const XlsCell& cell = m_cells[index];
    return cell.kind == CellKind::Number && std::isfinite(cell.number) && formats.FormatOf(cell.xf).ShowsPlainNumbers();
}

std::optional<double> CellTable::PlainNumber(uint32_t index, const numfmt::FormatTable& formats) const {
    const XlsCell& cell = m_cells[index];
    // Formula cells are left out: their number is the formula's result, not a value typed into the
    // cell.
    if ((cell.flags & (kFormula | kInBlock)) || !ShowsPlainNumber(index, formats)) {
        return std::nullopt;
    }
    return cell.number;
}

void CellTable::SetNumber(uint32_t index, double value) {
    XlsCell& cell = m_cells[index];
    // The argument is whether the cell lies inside, or heads, an array formula or data table of
    // several cells.
    CheckNotInBlock((cell.flags & (kInBlock | kBlockMaster)) != 0);
    if (cell.flags & kSharedMaster) {
        throw Failure(errors::kHostError,
                      "You can't change this cell: other cells share its formula. Change those cells first.");
    }
    cell.kind = CellKind::Number;
    cell.number = value;
    // Once kFormula is dropped, Stored and PlainNumber treat the cell as a plain number. The
    // writer's replacement spans the FORMULA's trailing records as well.
    cell.flags &= static_cast<uint8_t>(~kFormula);
    MarkChanged(cell);
}

// MarkChanged reuses aux to hold the RK bits. The old string, text or boolean index no longer
// matters because the kind is Number. Only a cell's first change is counted, so ChangedCells
// counts cells, not calls.
void CellTable::MarkChanged(XlsCell& cell) {
    // Whether an RK holds the number is asked once, here; the writer goes by the answer.
    std::optional<uint32_t> rk = ExactRk(cell.number);
    cell.flags = static_cast<uint8_t>(rk ? cell.flags | kFitsRk : cell.flags & ~kFitsRk);
    cell.aux = rk.value_or(0);
    if (!(cell.flags & kChanged)) {
        cell.flags |= kChanged;
        ++m_changedCells;
    }
}

// A new cell's record goes right after the records of the cell just before it in sheet order, so
// the stream stays in sheet order. If that cell is in a MULRK, this is the end of the whole MULRK.
// With no earlier cell, it goes before the first cell's record; in a sheet with no cells, it goes
// at m_cellsBegin.
uint32_t CellTable::InsertionPoint(uint32_t row, uint32_t column) const {
    size_t position = LowerBound(row, column);
    if (position > 0) {
        return RecordsEnd(m_cells[Sorted(position - 1)]);
    }
    if (!m_cells.empty()) {
        return m_cells[Sorted(0)].record;
    }
    return m_cellsBegin;
}

// The caller must make sure no cell is present at the spot and that the row and column lie inside
// the sheet. They are narrowed to 16 bits without a check.
void CellTable::AddNumber(int32_t row, int32_t column, double value) {
    XlsCell cell{};
    cell.row = static_cast<uint16_t>(row - 1);
    cell.column = static_cast<uint16_t>(column - 1);
    // The insertion point is found before the cell is appended, so LowerBound sees only the
    // existing cells.
    cell.record = InsertionPoint(cell.row, cell.column);
    cell.xf = m_defaultXf;
    cell.kind = CellKind::Number;
    cell.number = value;
    cell.flags = kAdded;
    MarkChanged(cell);
    m_cells.push_back(cell);
    // The new cell sits at the end of m_cells, out of sheet order, so the next LowerBound rebuilds
    // m_order.
    m_orderStale = true;
}

}  // namespace host::xls
