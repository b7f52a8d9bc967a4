// A worksheet part (xl/worksheets/sheetN.bin) held as its bytes plus a compact table of its cells
// with the byte range of each cell's records. Reading never copies the part; changing a cell only
// records the change; Serialize() writes the part again with only the changed cells' records
// replaced (and new cells inserted into their rows), so everything else stays byte for byte.
// Implemented by role: sheet_reader.cpp (reading), sheet_cells.cpp (the cell table),
// sheet_writer.cpp (writing back).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/containers/zip/splice.h"
#include "host/contract/host.h"
#include "host/contract/number_locale.h"
#include "host/contract/sheet_table.h"

namespace host {
class InflatingPart;
class SharedStrings;
class Styles;
}  // namespace host

namespace host::xlsb {

// What a sheet part records of a cell in CellEntry::flags.
enum CellFlag : uint8_t {
    kFormula = 1 << 0,       // a formula cell
    kShort = 1 << 1,         // a short cell record: no column of its own
    kInBlock = 1 << 2,       // inside an array formula or data table of several cells, not its first
    kBlockMaster = 1 << 3,   // the first cell of such a block
    kSharedMaster = 1 << 4,  // holds a shared formula that covers other cells
    kChanged = 1 << 5,       // holds a new number
    kAdded = 1 << 6,         // not in the part as read
};

struct CellEntry {
    uint32_t begin;  // of the cell's records: metadata before the cell, the cell, its formula's after it
    uint32_t end;
    uint32_t record;  // of the cell record itself
    uint32_t row;     // 1-based
    uint32_t style;   // the cell format (XF) index
    uint16_t column;  // 1-based
    uint8_t type;     // the cell record's type (record_types.h); a changed cell's is a real number's
    uint8_t flags;
};

class SheetPart {
public:
    struct Context {
        size_t sharedStrings;  // how many items the shared string table has
        size_t styles;         // how many cell formats there are
    };

    // How much more of a part being inflated the reader waits for at a time.
    static constexpr uint64_t kReadStep = uint64_t{1} << 20;

    // Reads the part's cells and keeps the bytes. Throws RecordError with what is wrong.
    SheetPart(std::string bytes, const Context& context);
    // The same, read as the part is inflated, then kept once it is whole. A part that does not
    // inflate fails as its Take() does, even where its records are found wrong before its end.
    SheetPart(InflatingPart& source, const Context& context, uint64_t step = kReadStep);

    uint64_t Size() const { return m_bytes.size(); }
    bool HasFormulas() const { return m_hasFormulas; }
    bool Changed() const { return m_changed; }
    // A formula became a number: the calculation chain no longer matches.
    bool FormulaReplaced() const { return m_formulaReplaced; }
    // Every record after a change lies where it lay: positions recorded elsewhere still hold.
    bool OffsetsKept() const;

    std::optional<Rect> UsedRect() const;
    std::optional<uint32_t> Find(int32_t row, int32_t column) const;
    const CellEntry& Entry(uint32_t index) const { return m_cells[index]; }
    size_t CellCount() const { return m_cells.size(); }
    // Calls visit with the entry index of every present cell inside rect, rows top to bottom,
    // each row left to right. visit may SetNumber the cell it is given.
    template <typename Visit>
    void ForEach(const Rect& rect, const Visit& visit) const;

    StoredValue Stored(uint32_t index, const SharedStrings& strings) const;
    std::string Text(uint32_t index, const SharedStrings& strings, const Styles& styles, const NumberLocale& locale,
                     bool date1904) const;
    // Whether Text() is a plain number whatever the locale (NumberFormat::ShowsPlainNumbers).
    bool ShowsPlainNumber(uint32_t index, const Styles& styles) const;
    // The number of a cell without a formula that ShowsPlainNumber; none otherwise.
    std::optional<double> PlainNumber(uint32_t index, const Styles& styles) const;

    // Changing and writing, as PackageWorksheet asks of a part (opc/package_worksheet.h). A changed
    // cell holds a real number record with its format; SetNumber also fails for the cell that
    // holds a shared formula other cells use.
    void SetNumber(uint32_t index, double value);
    // Makes room for every cell's new number at once: from then on SetNumber may be called from
    // several threads at once, for different cells.
    void ReadyForChanges();
    void AddNumber(int32_t row, int32_t column, double value);
    std::string Serialize() const;
    std::vector<std::string> Serialize(const std::vector<double>& cuts) const;

private:
    struct RowEntry {
        uint32_t row;          // 1-based
        uint32_t insertAt;     // where a row before this one goes: after the previous row's content
        uint32_t headerBegin;  // the row header record
        uint32_t headerEnd;
        uint32_t style;
        bool customFormat;
    };
    struct ColumnStyle {
        uint32_t first;  // 1-based
        uint32_t last;
        uint32_t style;
    };
    struct Block {
        Rect ref;
        uint32_t master;
        bool shared;
    };
    class Reader;
    void MarkBlocks();
    static constexpr uint32_t kRealRecordSize = 18;  // header 2, cell 8, number 8

    size_t LowerBound(int32_t row, int32_t column) const;
    std::string_view Payload(const CellEntry& entry) const;
    uint64_t ValueOffset(const CellEntry& entry) const { return (entry.flags & kShort) ? 4 : 8; }
    double NumberOf(uint32_t index) const;
    std::string TextOf(uint32_t index, const SharedStrings& strings) const;
    const RowEntry* RowOf(uint32_t row) const;
    void WriteRealRecord(char* at, uint32_t index) const;  // kRealRecordSize bytes
    void AppendRealRecord(std::string& out, uint32_t index) const;
    std::vector<Splice> Insertions() const;
    // A stretch of the part with the cells and the insertions inside it.
    struct Piece {
        uint64_t begin;
        uint64_t end;
        uint32_t firstCell;
        uint32_t endCell;
        size_t firstRare;
        size_t endRare;
    };
    std::string SerializePiece(const Piece& piece, const std::vector<Splice>& rare) const;
    std::string RowHeader(const RowEntry* existing, uint32_t row, const std::vector<uint32_t>& cells) const;

    std::string m_bytes;
    std::vector<CellEntry> m_cells;  // in sheet order
    std::vector<double> m_numbers;   // the new numbers, by cell; empty until a cell changes
    std::vector<RowEntry> m_rows;    // in sheet order
    std::vector<ColumnStyle> m_columns;
    std::vector<Block> m_blocks;
    uint32_t m_sheetDataBegin = 0;  // past the start of the cell table; 0 when there is none
    uint32_t m_sheetDataEnd = 0;    // the record that ends it
    uint16_t m_defaultRowHeight = 300;
    bool m_hasFormulas = false;
    bool m_changed = false;
    bool m_formulaReplaced = false;
    bool m_added = false;
};

template <typename Visit>
void SheetPart::ForEach(const Rect& rect, const Visit& visit) const {
    WalkInSheetOrder(
        rect, [this] { return m_cells.size(); },
        [this](size_t position) {
            return std::pair<int32_t, int32_t>(static_cast<int32_t>(m_cells[position].row), m_cells[position].column);
        },
        [this](int32_t row, int32_t column) { return LowerBound(row, column); },
        [&](size_t position, int32_t row, int32_t column) {
            size_t count = m_cells.size();
            visit(static_cast<uint32_t>(position));
            // visit may have added cells: find our place again.
            return count == m_cells.size() ? position + 1 : LowerBound(row, column + 1);
        });
}

// Whether a sheet part holds a formula cell, from its record types alone. Throws RecordError.
bool PartHoldsFormulas(std::string_view bytes);

}  // namespace host::xlsb
