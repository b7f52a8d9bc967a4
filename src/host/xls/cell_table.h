// One worksheet's cells as a compact table over the workbook stream: every cell record of the
// sheet's substream (NUMBER, RK, MULRK, LABELSST, LABEL, RSTRING, BOOLERR, BLANK, MULBLANK,
// FORMULA with its STRING, ARRAY, SHRFMLA and TABLE records) with the place of its record.
// Reading copies nothing but texts; changing a cell only records the change, which
// AppendEdits() turns into record edits of the stream.
// Implemented by role: cell_table_reader.cpp (reading), cell_table.cpp (the cell table),
// cell_table_writer.cpp (writing back).
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/contract/host.h"
#include "host/contract/number_locale.h"
#include "host/text/number_format/format_table.h"
#include "host/xls/code_page.h"
#include "host/xls/records.h"
#include "host/xls/stream_edits.h"

namespace host::xls {

enum class CellKind : uint8_t { Blank, Number, SharedText, Text, Boolean, Error };

struct XlsCell {
    uint32_t record;  // stream offset of its record (the MULRK or MULBLANK holding it), or where an
                      // added cell goes
    uint32_t aux;     // SharedText: the string; Text, Error: the text; Boolean: 0 or 1; a changed
                      // Number that fits an RK: the RK
    uint16_t row;     // 0-based, as in the file
    uint16_t column;
    uint16_t xf;
    CellKind kind;
    uint8_t flags;
    double number;
};

class CellTable : public EditSource {
public:
    struct Context {
        std::string_view stream;
        Biff biff;
        const CodePage* codePage;
        size_t sharedStrings;   // how many the shared string table holds
        uint16_t defaultXf;     // the cell format of cells added to the sheet
        uint32_t substreamEnd;  // where the sheet's substream ends at the latest
    };

    // The sheet whose substream begins at bof. Throws BiffDamage.
    CellTable(const Context& context, uint32_t bof);

    // The last row and column a sheet of this version can hold, 1-based.
    static int32_t MaxRows(Biff biff) { return biff == Biff::V8 ? 65536 : 16384; }
    static int32_t MaxColumns() { return 256; }

    bool Changed() const { return m_changedCells > 0; }
    size_t ChangedCells() const { return m_changedCells; }

    std::optional<Rect> UsedRect() const;
    // 1-based row and column; none when the cell is not present.
    std::optional<uint32_t> Find(int32_t row, int32_t column) const;
    const XlsCell& Entry(uint32_t index) const { return m_cells[index]; }
    // Every present cell inside rect (1-based), rows top to bottom, each row left to right;
    // visit may SetNumber the cell it is given.
    template <typename Visit>
    void ForEach(const Rect& rect, const Visit& visit) const;

    StoredValue Stored(uint32_t index, const std::vector<std::string>& strings) const;
    std::string Text(uint32_t index, const std::vector<std::string>& strings, const numfmt::FormatTable& formats,
                     const NumberLocale& locale, bool date1904) const;
    bool ShowsPlainNumber(uint32_t index, const numfmt::FormatTable& formats) const;
    // The number of a cell without a formula that ShowsPlainNumber; none otherwise.
    std::optional<double> PlainNumber(uint32_t index, const numfmt::FormatTable& formats) const;

    // The cell holds value from now on, keeping its cell format; a formula in it goes. Fails for
    // a cell of an array formula or data table of several cells, and for the cell whose formula
    // other cells share.
    void SetNumber(uint32_t index, double value);
    // A new number cell where none is present (1-based row and column inside the sheet).
    void AddNumber(int32_t row, int32_t column, double value);

    // The record edits that write every change into the stream; the table makes the changed
    // cells' records when the stream is built.
    void AppendEdits(StreamEdits& edits) const;
    void Write(const PlacedItems& items) const override;

private:
    struct Block {
        uint16_t firstRow, lastRow, firstColumn, lastColumn;
        uint32_t master;
    };
    void Read(const Context& context, uint32_t bof);
    // Past the records of the cell at index: a FORMULA's with the records that belong to it.
    uint32_t RecordsEnd(const XlsCell& cell) const;
    void MarkChanged(XlsCell& cell);
    void ReadFormula(const Record& record, RecordWalk& walk, const Context& context);
    void MarkBlocks();
    size_t LowerBound(uint32_t row, uint32_t column) const;
    uint32_t Sorted(size_t position) const {
        return m_order.empty() ? static_cast<uint32_t>(position) : m_order[position];
    }
    void BuildOrder() const;
    uint32_t InsertionPoint(uint32_t row, uint32_t column) const;

    std::string_view m_stream;
    Biff m_biff;
    std::vector<XlsCell> m_cells;
    std::vector<std::string> m_texts;
    std::vector<Block> m_blocks;
    uint32_t m_dimensions = 0;  // offset of the DIMENSIONS record; 0 when there is none
    uint32_t m_cellsBegin = 0;  // where cells go in a sheet without any
    uint16_t m_defaultXf = 0;
    mutable std::vector<uint32_t> m_order;  // by (row, column) when the file's order is not that
    mutable bool m_orderStale = false;
    size_t m_changedCells = 0;
};

template <typename Visit>
void CellTable::ForEach(const Rect& rect, const Visit& visit) const {
    if (rect.lastRow < 1 || rect.lastColumn < 1) {
        return;
    }
    uint32_t firstRow = static_cast<uint32_t>(std::max(rect.firstRow, 1) - 1);
    uint32_t firstColumn = static_cast<uint32_t>(std::clamp(rect.firstColumn, 1, MaxColumns() + 1) - 1);
    size_t position = LowerBound(firstRow, firstColumn);
    while (position < m_cells.size()) {
        const XlsCell& cell = m_cells[Sorted(position)];
        if (cell.row + 1 > rect.lastRow) {
            break;
        }
        if (cell.column + 1 > rect.lastColumn) {
            position = LowerBound(cell.row + 1u, firstColumn);
            continue;
        }
        if (cell.column < firstColumn) {
            position = LowerBound(cell.row, firstColumn);
            continue;
        }
        visit(Sorted(position));
        ++position;
    }
}

}  // namespace host::xls
