// Writing a sheet's changes back: the record edits of the workbook stream that replace changed
// cells' records, split the MULRK and MULBLANK records they lie in, insert added cells and widen
// the sheet's dimensions to take them in.
#include <algorithm>

#include "host/binary/little_endian.h"
#include "host/xls/cell_records.h"
#include "host/xls/cell_table.h"
#include "host/xls/cell_table_flags.h"

namespace host::xls {

namespace {

// Changed cells are written as an RK record of 14 bytes when MarkChanged found an exact RK, else
// as an 18-byte NUMBER record. Both lengths count the record header.
uint32_t RecordLength(const XlsCell& cell) {
    return (cell.flags & kFitsRk) ? kRkLength : kNumberLength;
}

}  // namespace

void CellTable::Write(const PlacedItems& items) const {
    // StreamEdits hands each reserved place back with its cell index. The record is written there
    // with the RK that MarkChanged decided, so RecordLength and the bytes written agree.
    items.ForEach([this](uint32_t index, char* at) {
        const XlsCell& cell = m_cells[index];
        WriteNumberCell(at, cell.row, cell.column, cell.xf, cell.number,
                        (cell.flags & kFitsRk) ? std::optional<uint32_t>(cell.aux) : std::nullopt);
    });
}

// AppendEdits visits changed cells in m_cells order, which is file order for cells that were read.
// A lone record is replaced by reserved room that Write fills. Each MULRK or MULBLANK is rebuilt
// once with all of its changed cells. Added cells come after that, and then the widened
// DIMENSIONS.
void CellTable::AppendEdits(StreamEdits& edits) const {
    // In file order, so that the edits need no sorting.
    std::vector<uint32_t> added;
    std::vector<NewNumber> changed;  // of one MULRK or MULBLANK
    for (uint32_t index = 0; index < m_cells.size(); ++index) {
        const XlsCell& cell = m_cells[index];
        if (!(cell.flags & kChanged)) {
            continue;
        }
        if (cell.flags & kAdded) {
            added.push_back(index);
        } else if (cell.flags & kMultiple) {
            changed.clear();
            // The cells of one MULRK or MULBLANK were pushed one after another, so they are
            // consecutive in m_cells; this gathers the changed ones.
            uint32_t next = index;
            for (; next < m_cells.size() && m_cells[next].record == cell.record && (m_cells[next].flags & kMultiple);
                 ++next) {
                if (m_cells[next].flags & kChanged) {
                    const XlsCell& other = m_cells[next];
                    changed.push_back({other.column, other.number,
                                       (other.flags & kFitsRk) ? std::optional<uint32_t>(other.aux) : std::nullopt});
                }
            }
            // SplitMultiple takes the changed columns in ascending order.
            std::sort(changed.begin(), changed.end(),
                      [](const NewNumber& a, const NewNumber& b) { return a.column < b.column; });
            uint16_t type = Le16(m_stream, cell.record);
            uint16_t length = Le16(m_stream, cell.record + 2);
            edits.ReplaceMade(cell.record, cell.record + 4 + length, [&](std::string& out) {
                SplitMultiple(type, m_stream.substr(cell.record + 4, length), changed, out);
            });
            // Skips the record's other cells; the loop's increment then lands on the first cell
            // after them.
            index = next - 1;
        } else {
            // Covers the cell's record and, for a formula, the records that belong to it.
            edits.Replace(cell.record, RecordsEnd(cell), *this, index, RecordLength(cell));
        }
    }
    if (added.empty()) {
        return;
    }
    // Several added cells can share one insertion point. Sorting by sheet order makes them land in
    // row and column order there.
    std::sort(added.begin(), added.end(), [this](uint32_t a, uint32_t b) {
        return CellKey(m_cells[a].row, m_cells[a].column) < CellKey(m_cells[b].row, m_cells[b].column);
    });
    for (uint32_t index : added) {
        // An empty range at the insertion point inserts the new record there.
        edits.Replace(m_cells[index].record, m_cells[index].record, *this, index, RecordLength(m_cells[index]));
    }
    if (m_dimensions != 0) {
        // The sheet's dimensions take in the new cells (readers size their tables by them).
        std::string body(m_stream.substr(m_dimensions + 4, Le16(m_stream, m_dimensions + 2)));
        size_t rowWidth = m_biff == Biff::V8 ? 4 : 2;
        // BIFF8 rows are 32-bit, while other versions use 16-bit rows. The end row and end column
        // are one past the last. A body too short for these fields is left as it is.
        if (body.size() >= 2 * rowWidth + 4) {
            uint64_t firstRow = rowWidth == 4 ? Le32(body, 0) : Le16(body, 0);
            uint64_t endRow = rowWidth == 4 ? Le32(body, 4) : Le16(body, 2);
            uint64_t firstColumn = Le16(body, 2 * rowWidth);
            uint64_t endColumn = Le16(body, 2 * rowWidth + 2);
            // With no cells recorded yet, the first added cell sets every bound instead of
            // widening them.
            bool empty = endRow == 0 || endColumn == 0;
            for (uint32_t index : added) {
                const XlsCell& cell = m_cells[index];
                firstRow = empty ? cell.row : std::min<uint64_t>(firstRow, cell.row);
                endRow = empty ? cell.row + 1u : std::max<uint64_t>(endRow, cell.row + 1u);
                firstColumn = empty ? cell.column : std::min<uint64_t>(firstColumn, cell.column);
                endColumn = empty ? cell.column + 1u : std::max<uint64_t>(endColumn, cell.column + 1u);
                empty = false;
            }
            if (rowWidth == 2) {
                // With 16-bit rows, the end row is clamped so that it fits its field.
                endRow = std::min<uint64_t>(endRow, 0xFFFF);
            }
            PutLe(body, 0, firstRow, rowWidth);
            PutLe(body, rowWidth, endRow, rowWidth);
            PutLe(body, 2 * rowWidth, firstColumn, 2);
            PutLe(body, 2 * rowWidth + 2, endColumn, 2);
            std::string record(m_stream.substr(m_dimensions, 4));
            record += body;
            // The new record keeps the old one's header and length; only the bounds change.
            edits.Replace(m_dimensions, m_dimensions + static_cast<uint32_t>(record.size()), record);
        }
    }
}

}  // namespace host::xls
