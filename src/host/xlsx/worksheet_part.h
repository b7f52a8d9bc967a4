// A worksheet part (xl/worksheets/sheetN.xml) held as its XML plus a compact index of its cells
// with their byte ranges. Reading never copies the XML; changing a cell only records the change;
// Serialize() splices the changed cells into a copy, so everything else stays byte for byte.
// Implemented by role: worksheet_reader.cpp (reading: sheet_scanner.cpp, else expat, into
// worksheet_builder.cpp), worksheet_cells.cpp (the cell table), worksheet_writer.cpp (writing back).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "host/containers/zip/splice.h"
#include "host/contract/host.h"
#include "host/contract/number_locale.h"

namespace host {
class InflatingPart;
class SharedStrings;
class Styles;
}  // namespace host

namespace host::xlsx {

enum class CellKind : uint8_t { Empty, Number, SharedString, InlineString, FormulaString, Boolean, Error, Date };

struct CellEntry {
    uint32_t start;   // of the cell's markup in the XML
    uint32_t length;  // through its end tag
    uint32_t row;
    uint32_t aux;  // SharedString: the item; texts: index into the side table; Boolean: 0 or 1
    uint16_t style;
    uint16_t column;
    uint16_t flags;
    CellKind kind;
    double number;  // Number, Date (as a serial number)
};

class WorksheetPart {
public:
    struct Context {
        size_t sharedStrings;  // how many items the shared string table has
        size_t styles;         // how many cell formats there are
        bool date1904;
    };

    // Parses xml and keeps it. Throws Damage with what is wrong (XmlError for broken markup).
    WorksheetPart(std::string xml, const Context& context);
    // The same from a part still being inflated: a large sheet's cells are read as its bytes
    // come in. Fails as the part's Take() does when it does not inflate.
    WorksheetPart(InflatingPart& source, const Context& context);

    uint64_t Size() const { return m_xml.size(); }
    bool HasFormulas() const { return m_hasFormulas; }
    bool Changed() const { return m_changed; }
    // A formula became a number: the calculation chain no longer matches.
    bool FormulaReplaced() const { return m_formulaReplaced; }

    std::optional<Rect> UsedRect() const;
    // The entry at (row, column); none when the cell is not present.
    std::optional<uint32_t> Find(int32_t row, int32_t column) const;
    const CellEntry& Entry(uint32_t index) const { return m_cells[index]; }
    // Calls visit with the entry index of every present cell inside rect, rows top to bottom,
    // each row left to right. visit may SetNumber the cell it is given.
    void ForEach(const Rect& rect, const std::function<void(uint32_t)>& visit) const;
    // Readies the table for ForEach on blocks of different rows side by side, each visit only
    // reading and SetNumber-ing the cell it is given; false where such a change reaches beyond its
    // cell (a sheet with formulas, whose shared formulas move with their masters).
    bool ReadyForWalksSideBySide() const;

    StoredValue Stored(uint32_t index, const SharedStrings& strings) const;
    std::string Text(uint32_t index, const SharedStrings& strings, const Styles& styles, const NumberLocale& locale,
                     bool date1904) const;
    // Whether Text() is a plain number whatever the locale (NumberFormat::ShowsPlainNumbers).
    bool ShowsPlainNumber(uint32_t index, const Styles& styles) const;
    // The number of a cell without a formula that ShowsPlainNumber; none otherwise.
    std::optional<double> PlainNumber(uint32_t index, const Styles& styles) const;

    // Changing and writing, as PackageWorksheet asks of a part (opc/package_worksheet.h): a
    // changed cell's markup is spliced into the XML, which keeps everything else.
    void SetNumber(uint32_t index, double value);
    void AddNumber(int32_t row, int32_t column, double value);
    std::string Serialize() const;
    std::vector<std::string> Serialize(const std::vector<double>& cuts) const;

private:
    struct RowEntry {
        uint32_t row;
        uint32_t begin;
        uint32_t startTagEnd;
        uint32_t endTagBegin;
        uint32_t firstCell;
        uint32_t cellCount;
        uint16_t style;
        bool customFormat;
        bool selfClosed;
    };
    struct ColumnStyle {
        uint32_t first;
        uint32_t last;
        uint16_t style;
    };
    struct CellExtras {
        std::string prefix;      // when it differs from the sheet's
        std::string attributes;  // attributes kept when the cell becomes a number
    };
    struct SharedGroup {
        uint32_t master;
        Rect ref;
        std::string text;
        std::vector<std::pair<std::string, std::string>> attributes;  // of the master's f element
    };
    struct Follower {
        uint32_t cell;
        uint32_t si;
        uint32_t formulaBegin;  // span of its f element
        uint32_t formulaEnd;
    };
    struct Block {
        Rect ref;
        uint32_t master;
    };
    class Reader;
    friend class Reader;
    friend std::string DumpParsed(const WorksheetPart& part);
    // A stretch of the XML with the cells (entries) and rare splices inside it.
    std::string SerializePiece(const PartPiece& piece, const std::vector<Splice>& rare) const;

    WorksheetPart() = default;  // the second half of a sheet read on two threads
    void Parse(const Context& context, InflatingPart* source);
    bool Scan(const Context& context, bool& unsorted);
    bool ScanInflating(InflatingPart& source, const Context& context, bool& unsorted);
    bool ParseInTwo(const Context& context, bool& unsorted);
    bool MergeTail(WorksheetPart&& tail, bool tailUnsorted, bool& unsorted);
    void ResetParsed();
    void ReserveCells(size_t xmlSize);

    uint32_t Sorted(size_t position) const {
        return m_order.empty() ? static_cast<uint32_t>(position) : m_order[position];
    }
    size_t LowerBound(int32_t row, int32_t column) const;
    void BuildOrder() const;
    void MarkBlocks();
    void MoveSharedMaster(uint32_t index);
    std::string_view CellPrefix(uint32_t index) const;
    void AppendNumberCell(std::string& out, uint32_t index) const;
    size_t NumberCellBound(uint32_t index) const;  // at most what AppendNumberCell writes
    void AppendInsertions(std::vector<Splice>& splices) const;
    std::string_view TextOf(uint32_t index, const SharedStrings& strings) const;

    std::string m_xml;
    std::vector<CellEntry> m_cells;
    std::vector<RowEntry> m_rows;
    std::vector<ColumnStyle> m_columns;
    std::vector<std::string> m_texts;
    std::unordered_map<uint32_t, CellExtras> m_extras;
    std::unordered_map<uint32_t, std::string> m_rewritten;  // whole new markup of a cell
    std::map<uint32_t, SharedGroup> m_groups;               // by si
    std::vector<Follower> m_followers;
    std::vector<Block> m_blocks;
    std::string m_prefix;  // of c elements
    std::string m_rootPrefix;
    uint32_t m_parsedCells = 0;  // entries past this were added, not parsed
    uint32_t m_sheetDataBegin = 0;
    uint32_t m_sheetDataStartTagEnd = 0;
    uint32_t m_sheetDataEndTagBegin = 0;
    bool m_sheetDataEmpty = false;
    mutable std::vector<uint32_t> m_order;  // cell indexes by (row, column) when file order is not that
    mutable bool m_orderStale = false;
    mutable uint64_t m_orderGeneration = 0;
    mutable std::optional<Rect> m_used;
    mutable bool m_usedStale = false;
    bool m_hasFormulas = false;
    bool m_changed = false;
    bool m_formulaReplaced = false;
};

}  // namespace host::xlsx
