// content.xml of an OpenDocument spreadsheet, held as its XML plus a compact index of its tables,
// rows and cells with their byte ranges. A row or cell written once with a repeat count
// (table:number-rows-repeated, table:number-columns-repeated) is one entry with that count,
// never expanded: finding a cell, the used range and the walk over present cells cost in
// proportion to the entries, and a run of repeated empty cells costs nothing to walk.
//
// Changing a cell only records the change; Serialize() rewrites the changed cells (and the rows
// whose repeated runs they split) and copies everything else byte for byte, in pieces that can be
// written side by side. A repeated run that is changed whole stays one run; one that is changed in
// part is split, the cells outside the change keeping their markup.
//
// Implemented by role: content_reader.cpp (reading, a large part in two halves side by side and
// while it is inflated), content_cells.cpp (the cell table), content_writer.cpp (writing back).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "host/containers/zip/splice.h"
#include "host/contract/host.h"
#include "host/contract/number_locale.h"
#include "host/files/damage.h"

namespace host {
class InflatingPart;
}

namespace host::ods {

class Styles;

// A part whose namespace prefixes the writer cannot tell apart: one prefix bound to the cells'
// namespace in one place and to another namespace in another.
class UnwritableNamespaces : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A file that describes more cells than a sheet holds, or more than this program walks: refused
// as too large rather than as damaged.
class TooManyCells : public Damage {
public:
    using Damage::Damage;
};

// A cell, row or column whose value or repeat count cannot be read; what() says where.
class DamagedValue : public Damage {
public:
    using Damage::Damage;
};

// Present cells (with a value) that repeats may stand for in one workbook.
inline constexpr uint64_t kMaxPresentCells = 100'000'000;

enum class ValueType : uint8_t { None, Float, Percentage, Currency, Date, Time, Boolean, String, Error };

// What ContentPart records of a cell in CellRun::flags.
enum CellFlag : uint8_t {
    kPresent = 1 << 0,  // holds a value
    kFormula = 1 << 1,  // table:formula: the value is its cached result
    kCovered = 1 << 2,  // table:covered-table-cell: hidden under a merged cell
    kChanged = 1 << 3,  // holds a new number (a cell that is not repeated)
    kMatrix = 1 << 4,   // the first cell of a matrix formula of several cells
};

struct CellRun {
    uint32_t start;      // of the element's markup
    uint32_t length;     // through its end tag
    uint32_t tagLength;  // of its start tag
    uint32_t textBegin;  // its paragraphs (text:p), from start; both 0 when it has none
    uint32_t textEnd;
    uint32_t column;   // the first, 1-based
    uint32_t columns;  // how many it stands for
    uint32_t row;      // index of its RowRun
    uint32_t style;    // its table:style-name, index into StyleName(); 0 when it has none
    uint32_t text;     // String and Error: index into the texts
    double number;     // Float, Percentage, Currency, Date, Time (days), Boolean (0 or 1)
    ValueType type;
    uint8_t flags;
};

struct RowRun {
    uint32_t start;
    uint32_t length;  // through its end tag
    uint32_t tagLength;
    uint32_t row;   // the first, 1-based
    uint32_t rows;  // how many it stands for
    uint32_t firstCell;
    uint32_t cellCount;
    uint32_t defaultStyle;  // table:default-cell-style-name; 0 when none
    bool present;           // holds a cell with a value
};

struct TableEntry {
    struct ColumnStyle {
        uint32_t first;
        uint32_t last;
        uint32_t style;  // table:default-cell-style-name
    };
    std::string name;
    std::string styleName;
    uint32_t firstRow = 0;  // its RowRuns
    uint32_t rowCount = 0;
    uint32_t appendAt = 0;  // where rows past the last one go in the XML
    uint64_t nextRow = 1;   // the row after the last one written
    std::vector<ColumnStyle> columns;
    std::vector<Rect> matrices;   // cells that a matrix formula's results fill
    bool repeatedValues = false;  // a cell with a value, or a row of such cells, stands for several
};

// A cell met in a table: a present cell of a run (cell is its index), or a cell that was added
// where none was present (cell is kAdded).
struct Position {
    static constexpr uint32_t kAdded = UINT32_MAX;
    uint32_t cell;
    int32_t row;
    int32_t column;
};

class ContentPart {
public:
    // Parses xml and keeps it. Throws Damage (XmlError, TooManyCells, DamagedValue among it) with
    // what is wrong.
    explicit ContentPart(std::string xml);
    // The same from a part still being inflated, which a large part is read from as it comes in;
    // also throws the refusal of a part that does not inflate.
    explicit ContentPart(InflatingPart& source);

    size_t TableCount() const { return m_tables.size(); }
    const TableEntry& Table(size_t table) const { return m_tables[table]; }
    // The date the number 0 stands for (table:null-date), as written; empty for 1899-12-30.
    const std::string& NullDate() const { return m_nullDate; }
    bool HasFormulas() const { return m_hasFormulas; }
    bool Changed() const { return m_changed; }

    const CellRun& Run(uint32_t cell) const { return m_cells[cell]; }
    std::string_view Xml() const { return m_xml; }

    std::optional<Rect> UsedRect(size_t table) const;
    std::optional<Position> Find(size_t table, int32_t row, int32_t column) const;
    // Calls visit for every present cell inside rect, rows top to bottom, each row left to right.
    // visit may SetNumber the cell it is given.
    void ForEach(size_t table, const Rect& rect, const std::function<void(const Position&)>& visit) const;

    // What the cell holds: its type, number and text; Changed cells and added ones are Float.
    ValueType TypeOf(size_t table, const Position& at) const;
    double NumberOf(size_t table, const Position& at) const;
    std::string_view TextOf(const Position& at) const;
    bool IsFormula(size_t table, const Position& at) const;
    bool IsCovered(const Position& at) const;
    // The cell style that shows the cell: its own, else its row's or its column's default; as an
    // index into the part's style names, the same for every cell of one style.
    uint32_t StyleOf(size_t table, const Position& at) const;
    size_t StyleCount() const { return m_styleNames.size(); }
    const std::string& StyleName(uint32_t style) const { return m_styleNames[style]; }

    // The cell holds value from now on as a number with its style; a formula in it goes. Fails
    // for a cell of a matrix formula of several cells.
    void SetNumber(size_t table, const Position& at, double value);
    // Readies the table for walks of different rows side by side, each setting numbers only in
    // the cells it is given, and says whether they may be: when no cell with a value is repeated
    // (a change to a repeated one is recorded apart, for all) and no cell was added.
    bool ReadyForChangesSideBySide(size_t table) const;
    // A number at a place where no cell is present.
    void AddNumber(size_t table, int32_t row, int32_t column, double value);

    // A changed cell's text: render(table, at, value), at being the cell whose style shows it.
    using Render = std::function<std::string(size_t table, const Position& at, double value)>;
    class Pieces;
    // The XML with every change written in, cut at rows into about count pieces (fewer where rows
    // are few) that may be written side by side: render must be safe to call from several threads.
    Pieces Serialize(const Render& render, size_t count) const;
    // The same in one piece.
    std::string Serialize(const Render& render) const;

private:
    class Reader;
    friend class Reader;
    struct RunKey {
        uint32_t cell;
        int32_t row;
        int32_t column;
        auto operator<=>(const RunKey&) const = default;
    };
    using AddedKey = std::tuple<uint32_t, int32_t, int32_t>;  // table, row, column

    friend std::string DumpParsed(const ContentPart& part);

    ContentPart() = default;  // the second half of a part read in two
    // Reads m_xml, with the scanner where it can.
    void Read();
    // Reading with the content scanner; false when it declines the part, which is then unread.
    bool Scan();
    // The same while the part is inflated: its start as it comes in, then the rest in two halves
    // side by side.
    bool ScanInflating(InflatingPart& source);
    // Reading a large part in two halves side by side, with the scanner or expat; false when it
    // must be read in one.
    bool ParseInTwo(bool scan);
    bool MergeTail(ContentPart&& tail);
    void ReserveCells(size_t xmlSize);
    void ResetParsed();

    size_t RowAtOrAfter(const TableEntry& table, int64_t row) const;
    size_t CellAtOrAfter(const RowRun& row, int64_t column) const;
    // The run, present or not, written at (row, column); none past the cells written.
    std::optional<uint32_t> RunAt(size_t table, int32_t row, int32_t column) const;
    bool InMatrix(size_t table, int32_t row, int32_t column) const;
    // A namespace prefix as the part binds it: on the root element, or on one inside ("" binds the
    // default namespace). Each binding is kept once.
    struct Binding {
        std::string prefix;
        std::string uri;
        bool nested;
        bool operator==(const Binding&) const = default;
    };
    void Bind(Binding binding);

    // Writing (content_writer.cpp).
    struct Change {
        int32_t column;
        double value;
        bool operator==(const Change&) const = default;
    };
    struct Name;
    struct Names;  // the qualified names the writer writes, with this part's prefixes
    // Throws UnwritableNamespaces when the part binds a prefix of the cells' namespaces to two.
    Names WriterNames() const;
    Name WriterName(std::string_view uri, std::string_view local, const std::string& prefix) const;
    size_t TableOfRow(uint32_t rowIndex) const;
    std::string RowMarkup(const Names& names, size_t table, uint32_t rowIndex,
                          const std::map<uint32_t, std::vector<Change>>& changes, const Render& render) const;
    void AppendCells(std::string& out, const Names& names, size_t table, const RowRun& row, int32_t sheetRow,
                     const std::vector<Change>& changes, const Render& render) const;
    void AppendRepeated(std::string& out, const Names& names, const CellRun& cell, uint64_t count) const;
    static void AppendRetagged(std::string& out, const Names& names, std::string_view tag, const Name& repeat,
                               uint64_t count, bool open);
    static void AppendConvertedTag(std::string& out, const Names& names, std::string_view oldTag, uint64_t count,
                                   std::string_view numberText);
    static void AppendConverted(std::string& out, const Names& names, std::string_view element, uint32_t tagLength,
                                uint32_t textBegin, uint32_t textEnd, uint64_t count, double value,
                                std::string_view text);
    std::string AppendedRows(const Names& names, size_t table, const std::vector<std::pair<int32_t, Change>>& added,
                             const Render& render) const;

    std::string m_xml;
    std::vector<TableEntry> m_tables;
    std::vector<RowRun> m_rows;
    std::vector<CellRun> m_cells;
    std::vector<std::string> m_texts;
    std::vector<std::string> m_styleNames{""};
    std::vector<Binding> m_bindings;
    std::map<RunKey, double> m_runChanges;  // cells of repeated runs that hold a new number
    std::map<AddedKey, double> m_added;
    std::string m_nullDate;
    mutable std::vector<std::optional<std::optional<Rect>>> m_used;  // by table, once worked out
    bool m_hasFormulas = false;
    bool m_changed = false;
};

// The qualified names the writer writes and looks for, with the part's own prefixes.
// An attribute the writer recognises in every form the part may write it in (each prefix bound
// to its namespace) and writes in one.
struct ContentPart::Name {
    std::string written;             // empty when the part binds no prefix to the namespace
    std::vector<std::string> forms;  // prefix:local for every prefix bound to the namespace
    bool Matches(std::string_view raw) const {
        for (const std::string& form : forms) {
            if (form == raw) {
                return true;
            }
        }
        return false;
    }
};

struct ContentPart::Names {
    uint64_t serial = 0;   // unique to this set among all the writer makes, for what a thread keeps
    Name value;            // office:value
    Name valueType;        // office:value-type
    Name extValueType;     // calcext:value-type; written only where the cell had one
    Name columnsRepeated;  // table:number-columns-repeated
    Name rowsRepeated;     // table:number-rows-repeated
    std::string tableCell;
    std::string tableRow;
    std::string paragraphOpen;  // <text:p>
    std::string paragraphClose;
    std::vector<Name> dropped;  // attributes a converted cell loses
    // ` xmlns:p="..."` for each prefix the writer binds itself, where the part binds none it can
    // use everywhere; written into every start tag the writer writes.
    std::string declarations;
};

// The XML of a ContentPart with its changes written in, as consecutive pieces.
class ContentPart::Pieces {
public:
    size_t Count() const { return m_pieces.size(); }
    // The piece's new XML; pieces may be written on threads of their own.
    std::string Write(size_t index) const;

private:
    friend class ContentPart;
    Pieces(const ContentPart& part, const Render& render) : m_part(part), m_render(render) {}

    const ContentPart& m_part;
    Render m_render;
    Names m_names;
    std::vector<Splice> m_rare;        // rows written anew whole and rows added, by position
    std::vector<uint32_t> m_rareRows;  // the rows written anew whole, in order
    std::vector<PartPiece> m_pieces;   // their entries are cells
};

}  // namespace host::ods
