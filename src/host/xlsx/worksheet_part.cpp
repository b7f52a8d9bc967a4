/*
 * Reads an xlsx worksheet part into compact tables of rows, cells, column styles, texts and
 * formula records, lets callers look cells up and change or add number cells, and writes the part
 * back by splicing new markup into the untouched original bytes. The constructor drives a Reader
 * over the XML, on two threads when the part is large, with MergeTail joining the halves. It then
 * checks for duplicate cells and undefined shared formulas, and marks array and data-table blocks.
 * Find and ForEach rely on a lazily rebuilt sorted order of cell indices. SetNumber and AddNumber
 * only flag cells or append them. Serialize turns added cells into splices and copies every
 * unchanged byte from the original between changed cells, optionally in several pieces built side
 * by side.
 */
#include "host/xlsx/worksheet_part.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <numeric>
#include <stdexcept>
#include <thread>

#include "host/number_text.h"
#include "host/xlsx/cell_ref.h"
#include "host/xlsx/formula_shift.h"
#include "host/xlsx/iso_date.h"
#include "host/xlsx/shared_strings.h"
#include "host/xlsx/side_by_side.h"
#include "host/xlsx/splice.h"
#include "host/xlsx/styles_part.h"
#include "host/xlsx/xml.h"

namespace host::xlsx {

namespace {

// Bits kept in each CellEntry's flags; they combine, so a shared master written with an s
// attribute carries kFormula | kSharedMaster | kHasS, and a follower rewritten by MoveSharedMaster
// swaps kSharedFollower for kRewritten.
enum Flag : uint16_t {
    kFormula = 1 << 0,         // holds an f element
    kInBlock = 1 << 1,         // inside an array formula or data table of several cells, not its master
    kBlockMaster = 1 << 2,     // the master of such a block
    kSharedMaster = 1 << 3,    // holds the text of a shared formula
    kSharedFollower = 1 << 4,  // uses a shared formula
    kHasR = 1 << 5,            // written with an r attribute
    kHasS = 1 << 6,            // written with an s attribute
    kExtras = 1 << 7,          // has an entry in m_extras
    kChanged = 1 << 8,         // holds a new number
    kRewritten = 1 << 9,       // has new markup in m_rewritten
    kAdded = 1 << 10,          // not in the parsed XML
};

// Flags that survive SetNumber: how the cell is written (r, s, extra attributes or prefix) and
// whether it was added. Formula and rewrite flags are dropped because the cell's markup is then
// generated from scratch as a plain number cell.
constexpr uint16_t kKeptOnChange = kHasR | kHasS | kExtras | kAdded;

// Builds the error thrown for sheet data that cannot be read; the constructor lets it propagate to
// its caller.
std::runtime_error Damage(const std::string& what) {
    return std::runtime_error(what);
}

// A sheet that cannot be read in two halves; it is read in one.
struct Unsplittable {};

// Sheets from this size on are read on two threads.
constexpr size_t kSplitSize = size_t{2} << 20;

// Finds the root and sheetData start tags, then stops.
class SheetHead : public XmlReader {
public:
    // Byte spans of the root and sheetData start tags: where each begins and where its start tag
    // ends, with the last member left at zero.
    ElementSpan root;
    ElementSpan sheetData;
    // The root's name with its prefix, used to write the matching end tag that closes the first
    // half.
    std::string rootName;
    // Prefix of sheetData, reused to find "<prefix:row" for the cut and to write the sheetData end
    // tag.
    std::string sheetDataPrefix;
    bool found = false;

protected:
    // Counts depth so that only the root (depth 1) and a sheetData directly under it (depth 2) are
    // recorded. Stop() ends the scan there, so finding the cut costs only the head of a large
    // sheet. If no such sheetData is met, found stays false and ParseInTwo declines.
    void OnStart(const char* rawName, const char**) override {
        ++m_depth;
        XmlName name = XmlName::Split(rawName);
        if (m_depth == 1) {
            root = {EventOffset(), EventOffset() + EventLength(), 0};
            rootName = name.Qualified();
        } else if (m_depth == 2 && name.IsMain("sheetData")) {
            sheetData = {EventOffset(), EventOffset() + EventLength(), 0};
            sheetDataPrefix = std::string(name.prefix);
            found = true;
            Stop();
        }
    }
    void OnEnd(const char*) override { --m_depth; }

private:
    int m_depth = 0;
};

// Strips XML whitespace (space, tab, line feed, carriage return) from both ends; text that is all
// whitespace becomes empty.
std::string_view Trim(std::string_view text) {
    while (!text.empty() &&
           (text.front() == ' ' || text.front() == '\t' || text.front() == '\n' || text.front() == '\r')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\n' || text.back() == '\r')) {
        text.remove_suffix(1);
    }
    return text;
}

// Parses a whole trimmed field as a finite double. A leading '+', which from_chars rejects, is
// dropped first. Trailing characters, empty text, out-of-range values and "inf" or "nan" give
// nullopt. For example " +1.5e3 " gives 1500, while "1.5x" gives nullopt.
std::optional<double> ParseNumber(std::string_view text) {
    text = Trim(text);
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
    }
    double value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

// Parses a whole trimmed field as an unsigned integer. A sign, trailing characters, empty text or
// a value past uint64 gives nullopt.
std::optional<uint64_t> ParseUnsigned(std::string_view text) {
    text = Trim(text);
    uint64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

// Joins a prefix and local name as XML writes them: ("x", "row") gives "x:row", and ("", "row")
// gives "row".
std::string Qualified(std::string_view prefix, std::string_view local) {
    return prefix.empty() ? std::string(local) : std::string(prefix) + ":" + std::string(local);
}

}  // namespace

// Event handler that fills a WorksheetPart's tables while the XML is read. It tracks element depth
// and the open element at each level, and builds one cell in m_cell between the cell's start and
// end events. Every offset it records passes through Offset32, so tail readers store positions in
// the whole document.
class WorksheetPart::Reader : public XmlReader {
public:
    // Which part of the document this reader sees: all of it, or (when a large sheet is read on
    // two threads) its first half closed off early, or its second half opened with copies of the
    // root and sheetData start tags that lie shift bytes before their place in the document.
    enum class Piece { Whole, Head, Tail };

    // WantText asks the reader for character data, which the v, f and t elements need. The shift
    // is added to every offset the reader reports.
    Reader(WorksheetPart& part, const Context& context, Piece piece = Piece::Whole, int64_t shift = 0)
        : m_part(part), m_context(context), m_piece(piece), m_shift(shift) {
        WantText(true);
    }

    // Set once a cell does not come strictly after the one before it in row-then-column order,
    // which includes two cells at one place. The constructor then sorts and checks for duplicates.
    bool unsorted = false;

protected:
    // Namespace declarations arrive before the start tag that carries them. Each is rebuilt as an
    // xmlns attribute, so prefix "x" with uri "u" becomes ` xmlns:x="u"` and an empty prefix gives
    // ` xmlns="u"`. OnStart hands them to that element; only cells keep them, as extras.
    void OnNamespace(const char* prefix, const char* uri) override {
        m_pendingNamespaces += std::string(" xmlns") + (*prefix ? ":" : "") + prefix + "=\"";
        AppendEscapedAttribute(m_pendingNamespaces, uri);
        m_pendingNamespaces += '"';
    }

    void OnStart(const char* rawName, const char** attributes) override {
        ++m_depth;
        XmlName name = XmlName::Split(rawName);
        std::string namespaces;
        // Swapping empties the pending list, so declarations never carry over to the next element.
        namespaces.swap(m_pendingNamespaces);
        if (m_depth == 1) {
            if (!name.IsMain("worksheet")) {
                Fail("the sheet part is not a worksheet");
            }
            m_part.m_rootPrefix = std::string(name.prefix);
        } else if (m_depth == 2) {
            if (name.IsMain("sheetData")) {
                m_inSheetData = true;
                m_sawSheetData = true;
                m_part.m_prefix = std::string(name.prefix);
                // A tail reader's sheetData start tag is a copy placed before the cut, not at its
                // real place, so its offsets are not recorded. The head reader records the real
                // ones.
                if (m_piece != Piece::Tail) {
                    m_part.m_sheetDataBegin = Offset32(EventOffset());
                    m_part.m_sheetDataStartTagEnd = Offset32(EventOffset() + EventLength());
                }
            } else if (name.IsMain("cols")) {
                m_inCols = true;
            }
        } else if (m_depth == 3 && m_inCols && name.IsMain("col")) {
            StartColumn(attributes);
        } else if (m_depth == 3 && m_inSheetData && name.IsMain("row")) {
            StartRow(attributes);
        } else if (m_depth == 4 && m_inRow && name.IsMain("c")) {
            StartCell(name, attributes, namespaces);
        } else if (m_depth == 5 && m_inCell) {
            if (name.IsMain("v")) {
                m_capture = Capture::Value;
                m_value.clear();
                // Set even for an empty v element; DecodeValue decides later whether blank text
                // counts as a value.
                m_hasValue = true;
            } else if (name.IsMain("f")) {
                StartFormula(attributes);
            } else if (name.IsMain("is")) {
                m_inInline = true;
                m_hasInline = true;
            }
        } else if (m_depth >= 6 && m_inInline) {
            if (name.IsMain("rPh")) {
                ++m_phonetic;
            } else if (name.IsMain("t") && m_phonetic == 0) {
                m_capture = Capture::Inline;
            }
        }
    }

    void OnEnd(const char* rawName) override {
        // The head piece's sheetData end tag is the artificial closing appended after the cut, so
        // nothing is recorded. MergeTail takes the real end tag from the tail.
        if (m_depth == 2 && m_inSheetData && m_piece == Piece::Head) {
            m_inSheetData = false;
        } else if (m_depth == 2 && m_inSheetData) {
            // A zero-length end event means a self-closed sheetData. Its end is then placed at the
            // end of the start tag, and m_sheetDataEmpty tells AppendInsertions to rewrite the
            // whole element instead of inserting before an end tag.
            uint64_t length = EventLength();
            m_part.m_sheetDataEmpty = length == 0;
            m_part.m_sheetDataEndTagBegin = length == 0 ? m_part.m_sheetDataStartTagEnd : Offset32(EventOffset());
            m_inSheetData = false;
        } else if (m_depth == 2) {
            // Any other depth-2 end closes cols; when cols was not open this changes nothing.
            m_inCols = false;
        } else if (m_depth == 3 && m_inRow) {
            EndRow();
        } else if (m_depth == 4 && m_inCell) {
            EndCell();
        } else if (m_depth == 5 && m_inCell) {
            // Capture::Formula is set only for shared masters, while m_inFormula covers every f
            // element. m_formulaEnd lies past the end tag, or past the start tag of a self-closed
            // f. A follower's f span is what MoveSharedMaster replaces.
            if (m_capture == Capture::Formula || m_inFormula) {
                uint64_t length = EventLength();
                m_formulaEnd = Offset32(length == 0 ? m_formulaStartTagEnd : EventOffset() + length);
                m_inFormula = false;
            }
            // The end of any depth-5 child (v, f or is) stops capturing text.
            m_inInline = false;
            m_capture = Capture::None;
        } else if (m_depth >= 6 && m_inInline) {
            XmlName name = XmlName::Split(rawName);
            if (name.IsMain("rPh")) {
                // rPh elements can nest, so a count rather than a flag tells when phonetic text
                // ends.
                --m_phonetic;
            } else if (name.IsMain("t")) {
                m_capture = Capture::None;
            }
        }
        --m_depth;
    }

    // Character data can arrive in several calls for one element, so each capture appends.
    void OnText(std::string_view text) override {
        switch (m_capture) {
            case Capture::None:
                break;
            case Capture::Value:
                m_value += text;
                break;
            case Capture::Formula:
                m_formulaText += text;
                break;
            case Capture::Inline:
                m_inline += text;
                break;
        }
    }

public:
    // A depth other than zero means the input ended inside an element; the head piece returns to
    // zero only because its artificial closing is appended. Without sheetData, all three offsets
    // are zeroed, which makes AddNumber refuse new cells.
    void Finish() {
        if (m_depth != 0) {
            throw Damage("the sheet part ends early");
        }
        if (!m_sawSheetData) {
            m_part.m_sheetDataBegin = m_part.m_sheetDataStartTagEnd = m_part.m_sheetDataEndTagBegin = 0;
        }
    }

private:
    enum class Capture { None, Value, Formula, Inline };

    // Maps a reader offset to a document offset. For example, with a cut at 3,000,000 and a
    // 200-byte opening, the shift is 2,999,800, and reader offset 250 maps to 3,000,050, 50 bytes
    // past the cut. Results outside 32 bits throw, since entries store uint32 offsets.
    uint32_t Offset32(uint64_t offset) const {
        int64_t place = static_cast<int64_t>(offset) + m_shift;
        if (place < 0 || place > static_cast<int64_t>(UINT32_MAX)) {
            throw Damage("the sheet part is too large");
        }
        return static_cast<uint32_t>(place);
    }

    // Cell styles are strict: the index must be a number below the workbook's count of cell
    // formats, or the sheet counts as damaged. Column and row styles that are out of range quietly
    // become 0 instead.
    uint16_t Style(std::string_view text) const {
        std::optional<uint64_t> style = ParseUnsigned(text);
        if (!style || *style >= m_context.styles || *style > UINT16_MAX) {
            throw Damage("a cell refers to cell format " + std::string(text) + ", which the workbook does not have");
        }
        return static_cast<uint16_t>(*style);
    }

    // Keeps only col ranges with a usable nonzero style, which AddNumber uses to style new cells.
    // A missing min or max reads as 0, so that range matches no column from 1 up.
    void StartColumn(const char** attributes) {
        ColumnStyle column{0, 0, 0};
        for (const char** a = attributes; *a; a += 2) {
            std::string_view key = a[0];
            if (key == "min") {
                column.first = static_cast<uint32_t>(ParseUnsigned(a[1]).value_or(0));
            } else if (key == "max") {
                column.last = static_cast<uint32_t>(ParseUnsigned(a[1]).value_or(0));
            } else if (key == "style") {
                std::optional<uint64_t> style = ParseUnsigned(a[1]);
                column.style =
                    style && *style < m_context.styles && *style <= UINT16_MAX ? static_cast<uint16_t>(*style) : 0;
            }
        }
        if (column.style != 0) {
            m_part.m_columns.push_back(column);
        }
    }

    // A row without r takes the number after the previous row, so the first one is 1. In a tail
    // piece the first row has no previous row to count from. Unsplittable is thrown there, which
    // fails the tail and sends the constructor back to a one-piece read.
    void StartRow(const char** attributes) {
        RowEntry row{};
        row.row = m_lastRow + 1;
        if (m_piece == Piece::Tail && m_part.m_rows.empty() && !HasAttribute(attributes, "r")) {
            throw Unsplittable();  // its number depends on the rows before it
        }
        for (const char** a = attributes; *a; a += 2) {
            std::string_view key = a[0];
            if (key == "r") {
                std::optional<uint64_t> number = ParseUnsigned(a[1]);
                if (!number || *number < 1 || *number > static_cast<uint64_t>(kMaxRows)) {
                    throw Damage("a row is numbered " + std::string(a[1]) + ", outside the sheet");
                }
                row.row = static_cast<uint32_t>(*number);
            } else if (key == "s") {
                std::optional<uint64_t> style = ParseUnsigned(a[1]);
                row.style =
                    style && *style < m_context.styles && *style <= UINT16_MAX ? static_cast<uint16_t>(*style) : 0;
            } else if (key == "customFormat") {
                // Only a row with customFormat set passes its style to cells that AddNumber puts
                // in it.
                row.customFormat = std::string_view(a[1]) == "1" || std::string_view(a[1]) == "true";
            }
        }
        // Catches implicit numbering that runs past the last row, such as a row without r after
        // row kMaxRows.
        if (row.row > static_cast<uint32_t>(kMaxRows)) {
            throw Damage("the sheet has more rows than a sheet can hold");
        }
        row.begin = Offset32(EventOffset());
        row.startTagEnd = Offset32(EventOffset() + EventLength());
        // Cells are pushed in document order, so a row's cells lie contiguously from firstCell for
        // cellCount entries.
        row.firstCell = static_cast<uint32_t>(m_part.m_cells.size());
        m_part.m_rows.push_back(row);
        m_inRow = true;
        m_nextColumn = 1;
    }

    void EndRow() {
        RowEntry& row = m_part.m_rows.back();
        uint64_t length = EventLength();
        // A self-closed row has no end tag; its end is placed at the end of the start tag, and
        // selfClosed tells AppendInsertions to rewrite the start tag.
        row.endTagBegin = length == 0 ? row.startTagEnd : Offset32(EventOffset());
        row.selfClosed = length == 0;
        row.cellCount = static_cast<uint32_t>(m_part.m_cells.size()) - row.firstCell;
        m_lastRow = row.row;
        m_inRow = false;
    }

    // Fills the scratch entry m_cell, which EndCell pushes. The attributes r, s and t are read. cm
    // and vm are dropped. Every other attribute, together with the namespace declarations, is kept
    // verbatim as extras so that a regenerated cell writes them again.
    void StartCell(const XmlName& name, const char** attributes, const std::string& namespaces) {
        CellEntry& cell = m_cell;
        cell = CellEntry{};
        cell.start = Offset32(EventOffset());
        m_cellStartTagEnd = EventOffset() + EventLength();
        cell.row = m_part.m_rows.back().row;
        cell.column = 0;
        m_type = Type::Number;
        m_typeText.clear();
        std::string extras = namespaces;
        for (const char** a = attributes; *a; a += 2) {
            const char* key = a[0];
            // Only one-letter keys go through the switch. A one-letter key other than r, s or t
            // breaks out and is kept like any longer key.
            if (key[0] != '\0' && key[1] == '\0') {
                switch (key[0]) {
                    case 'r': {
                        std::optional<CellPosition> position = ParseCellRef(a[1]);
                        if (!position) {
                            throw Damage("a cell is at \"" + std::string(a[1]) + "\", which is not a cell of a sheet");
                        }
                        cell.row = static_cast<uint32_t>(position->row);
                        cell.column = static_cast<uint16_t>(position->column);
                        cell.flags |= kHasR;
                        continue;
                    }
                    case 's':
                        cell.style = Style(a[1]);
                        cell.flags |= kHasS;
                        continue;
                    case 't':
                        m_typeText = a[1];
                        m_type = TypeOf(m_typeText);
                        continue;
                    default:
                        break;
                }
            }
            std::string_view keyView(key);
            if (keyView == "cm" || keyView == "vm") {
                continue;  // metadata of the value or formula, which a number replaces
            }
            AppendAttribute(extras, key, a[1]);
        }
        // A cell without r takes the column after the previous cell in the row, or 1 for a row's
        // first cell. For example, <c r="C2"/> followed by <c/> puts the second cell in column 4.
        if (cell.column == 0) {
            if (m_nextColumn > static_cast<uint32_t>(kMaxColumns)) {
                throw Damage("a row has more cells than a sheet has columns");
            }
            cell.column = static_cast<uint16_t>(m_nextColumn);
        }
        m_nextColumn = cell.column + 1u;
        // The first cell read sets the default cell prefix to its own prefix. A sheet whose cells
        // are prefixed differently from sheetData then does not need an extras entry for every
        // cell.
        if (m_part.m_cells.empty() && m_part.m_prefix != name.prefix) {
            m_part.m_prefix = std::string(name.prefix);
        }
        // An extras entry is made only when the cell has extra attributes or a prefix other than
        // the default. CellPrefix and AppendNumberCell look these up through kExtras.
        if (!extras.empty() || name.prefix != m_part.m_prefix) {
            cell.flags |= kExtras;
            m_extras = {std::string(name.prefix), std::move(extras)};
        }
        m_inCell = true;
        m_hasValue = false;
        m_hasInline = false;
        m_inline.clear();
        m_formulaKind = FormulaKind::None;
    }

    // Every f attribute is saved in order so that a shared master's attributes can be copied to a
    // new master. Shared with ref marks a master whose text is captured. Shared without ref marks
    // a follower. Array and dataTable mark a block. Any other type sets only kFormula.
    void StartFormula(const char** attributes) {
        m_cell.flags |= kFormula;
        m_part.m_hasFormulas = true;
        std::string_view type, ref;
        std::optional<uint64_t> si;
        m_formulaAttributes.clear();
        for (const char** a = attributes; *a; a += 2) {
            std::string_view key = a[0];
            if (key == "t") {
                type = a[1];
            } else if (key == "ref") {
                ref = a[1];
            } else if (key == "si") {
                si = ParseUnsigned(a[1]);
            }
            m_formulaAttributes.emplace_back(a[0], a[1]);
        }
        m_inFormula = true;
        m_formulaBegin = Offset32(EventOffset());
        m_formulaStartTagEnd = EventOffset() + EventLength();
        m_formulaEnd = 0;
        if (type == "shared") {
            if (!si || *si > UINT32_MAX) {
                throw Damage("a shared formula has no valid group number");
            }
            m_si = static_cast<uint32_t>(*si);
            // Only the master of a shared group carries ref, so its presence tells a master from a
            // follower.
            if (!ref.empty()) {
                m_formulaRef = ParseRangeRef(ref);
                if (!m_formulaRef) {
                    throw Damage("a shared formula covers \"" + std::string(ref) + "\", which is not a range");
                }
                m_formulaKind = FormulaKind::SharedMaster;
                m_capture = Capture::Formula;
                m_formulaText.clear();
            } else {
                m_formulaKind = FormulaKind::SharedFollower;
            }
        } else if (type == "array" || type == "dataTable") {
            m_formulaRef = ParseRangeRef(ref);
            if (!m_formulaRef) {
                throw Damage("an array formula or data table covers \"" + std::string(ref) +
                             "\", which is not a range");
            }
            m_formulaKind = FormulaKind::Block;
        }
    }

    void EndCell() {
        CellEntry& cell = m_cell;
        uint64_t length = EventLength();
        // A self-closed cell ends where its start tag ends; otherwise the end lies past the end
        // tag, and length spans the whole element.
        uint64_t end = length == 0 ? m_cellStartTagEnd : EventOffset() + length;
        cell.length = Offset32(end) - cell.start;
        DecodeValue(cell);
        uint32_t index = static_cast<uint32_t>(m_part.m_cells.size());
        // Keeps every index below UINT32_MAX so that the count of cells still fits in uint32.
        if (index == UINT32_MAX) {
            throw Damage("the sheet has too many cells");
        }
        if (m_hasLast && (cell.row < m_lastCellRow || (cell.row == m_lastCellRow && cell.column <= m_lastCellColumn))) {
            unsorted = true;
        }
        m_hasLast = true;
        m_lastCellRow = cell.row;
        m_lastCellColumn = cell.column;
        switch (m_formulaKind) {
            case FormulaKind::SharedMaster: {
                cell.flags |= kSharedMaster;
                SharedGroup group{index, *m_formulaRef, m_formulaText, m_formulaAttributes};
                // Groups are keyed by si; a later master with the same si replaces an earlier one.
                m_part.m_groups[m_si] = std::move(group);
                break;
            }
            case FormulaKind::SharedFollower:
                cell.flags |= kSharedFollower;
                // The follower keeps its f element's span so that MoveSharedMaster can splice a
                // formula of its own into the cell's markup.
                m_part.m_followers.push_back({index, m_si, m_formulaBegin, m_formulaEnd});
                break;
            case FormulaKind::Block:
                m_part.m_blocks.push_back({*m_formulaRef, index});
                break;
            case FormulaKind::None:
                break;
        }
        if (cell.flags & kExtras) {
            m_part.m_extras[index] = std::move(m_extras);
        }
        m_part.m_cells.push_back(cell);
        m_inCell = false;
        m_capture = Capture::None;
    }

    // Returns the new text's index, which the cell keeps in aux; MergeTail shifts these indices
    // when tail texts are appended.
    uint32_t AddText(std::string text) {
        m_part.m_texts.push_back(std::move(text));
        return static_cast<uint32_t>(m_part.m_texts.size() - 1);
    }

    // Turns the captured text into the cell's kind and value according to its t type. A cell with
    // no value keeps the kind it was created with. Badly formed values and unknown types throw
    // with the cell's reference and at most the first 20 or 40 characters of the text.
    void DecodeValue(CellEntry& cell) {
        auto where = [&cell] { return " in cell " + CellRefText(static_cast<int32_t>(cell.row), cell.column); };
        // For most types a blank v counts as no value, so t="n" with <v> </v> is no error. For str
        // and inlineStr, whitespace is text and is kept.
        if (m_hasValue && m_type != Type::FormulaString && m_type != Type::InlineString && Trim(m_value).empty()) {
            m_hasValue = false;  // <v/> holds nothing, whatever the type says
        }
        if (m_type == Type::Number) {
            if (m_hasValue) {
                std::optional<double> number = ParseNumber(m_value);
                if (!number) {
                    throw Damage("\"" + m_value.substr(0, 40) + "\"" + where() + " is not a number");
                }
                cell.kind = CellKind::Number;
                cell.number = *number;
            }
        } else if (m_type == Type::SharedString) {
            if (m_hasValue) {
                std::optional<uint64_t> item = ParseUnsigned(m_value);
                if (!item || *item >= m_context.sharedStrings) {
                    throw Damage("the text" + where() + " refers to shared string " + m_value.substr(0, 20) +
                                 ", past the end of the shared strings");
                }
                cell.kind = CellKind::SharedString;
                cell.aux = static_cast<uint32_t>(*item);
            }
        } else if (m_type == Type::InlineString) {
            // The text of is is preferred; a v is used only when there is no is element.
            if (m_hasInline || m_hasValue) {
                cell.kind = CellKind::InlineString;
                cell.aux = AddText(DecodeEscapes(m_hasInline ? m_inline : m_value));
            }
        } else if (m_type == Type::FormulaString) {
            if (m_hasValue) {
                cell.kind = CellKind::FormulaString;
                cell.aux = AddText(DecodeEscapes(m_value));
            }
        } else if (m_type == Type::Boolean) {
            if (m_hasValue) {
                std::string_view value = Trim(m_value);
                if (value != "0" && value != "1" && value != "true" && value != "false") {
                    throw Damage("\"" + m_value.substr(0, 40) + "\"" + where() + " is not a boolean");
                }
                cell.kind = CellKind::Boolean;
                // aux holds 1 for "1" or "true" and 0 for "0" or "false".
                cell.aux = value == "1" || value == "true";
            }
        } else if (m_type == Type::Error) {
            if (m_hasValue) {
                cell.kind = CellKind::Error;
                cell.aux = AddText(std::string(Trim(m_value)));
            }
        } else if (m_type == Type::Date) {
            if (m_hasValue) {
                // ISO date text becomes a serial number under the workbook's date system and is
                // stored like a number.
                std::optional<double> serial = IsoDateSerial(Trim(m_value), m_context.date1904);
                if (!serial) {
                    throw Damage("\"" + m_value.substr(0, 40) + "\"" + where() + " is not a date");
                }
                cell.kind = CellKind::Date;
                cell.number = *serial;
            }
        } else {
            throw Damage("the cell type \"" + m_typeText.substr(0, 20) + "\"" + where() + " is unknown");
        }
    }

    enum class FormulaKind { None, SharedMaster, SharedFollower, Block };

    // Compares names exactly as written, prefix included.
    static bool HasAttribute(const char** attributes, std::string_view name) {
        for (const char** a = attributes; *a; a += 2) {
            if (name == a[0]) {
                return true;
            }
        }
        return false;
    }

    WorksheetPart& m_part;
    const Context& m_context;
    Piece m_piece;
    int64_t m_shift;
    int m_depth = 0;
    bool m_inSheetData = false;
    bool m_sawSheetData = false;
    bool m_inCols = false;
    bool m_inRow = false;
    bool m_inCell = false;
    bool m_inInline = false;
    bool m_inFormula = false;
    // Depth of nested rPh elements; t text is captured only at zero.
    int m_phonetic = 0;
    Capture m_capture = Capture::None;
    // Number of the previous row, the base for rows without r.
    uint32_t m_lastRow = 0;
    // Column a cell without r takes; reset to 1 at each row start.
    uint32_t m_nextColumn = 1;
    // Row and column of the previously finished cell, for the order check that sets unsorted.
    bool m_hasLast = false;
    uint32_t m_lastCellRow = 0;
    uint32_t m_lastCellColumn = 0;
    std::string m_pendingNamespaces;

    CellEntry m_cell{};
    // Raw reader offset, not yet shifted; EndCell passes it through Offset32 for self-closed
    // cells.
    uint64_t m_cellStartTagEnd = 0;
    enum class Type { Number, SharedString, InlineString, FormulaString, Boolean, Error, Date, Unknown };
    static Type TypeOf(std::string_view text) {
        if (text == "n") {
            return Type::Number;
        }
        if (text == "s") {
            return Type::SharedString;
        }
        if (text == "str") {
            return Type::FormulaString;
        }
        if (text == "inlineStr") {
            return Type::InlineString;
        }
        if (text == "b") {
            return Type::Boolean;
        }
        if (text == "e") {
            return Type::Error;
        }
        if (text == "d") {
            return Type::Date;
        }
        return Type::Unknown;
    }
    Type m_type = Type::Number;
    std::string m_typeText;
    std::string m_value;
    bool m_hasValue = false;
    std::string m_inline;
    bool m_hasInline = false;
    CellExtras m_extras;

    FormulaKind m_formulaKind = FormulaKind::None;
    std::string m_formulaText;
    std::optional<Rect> m_formulaRef;
    std::vector<std::pair<std::string, std::string>> m_formulaAttributes;
    uint32_t m_si = 0;
    uint32_t m_formulaBegin = 0;
    // Raw reader offset, used as the formula end when the f element closes itself.
    uint64_t m_formulaStartTagEnd = 0;
    uint32_t m_formulaEnd = 0;
};

// Offsets are kept as uint32, so parts over 4 GiB are refused. Parts from kSplitSize up try a read
// on two threads. A part that is smaller, or that ParseInTwo declines, is read in one piece.
// ResetParsed releases the cell storage, hence the second ReserveCells; when nothing was released,
// it changes nothing.
WorksheetPart::WorksheetPart(std::string xml, const Context& context) : m_xml(std::move(xml)) {
    if (m_xml.size() > UINT32_MAX) {
        throw Damage("the sheet part is too large");
    }
    bool unsorted = false;
    ReserveCells(m_xml.size());
    if (m_xml.size() < kSplitSize || !ParseInTwo(context, unsorted)) {
        ReserveCells(m_xml.size());
        Reader reader(*this, context);
        reader.Parse(m_xml);
        reader.Finish();
        unsorted = reader.unsorted;
    }
    // Cells from the XML come first; those added later start at m_parsedCells, and
    // AppendInsertions writes only those.
    m_parsedCells = static_cast<uint32_t>(m_cells.size());
    // Cells can share a place only if the order check saw one not strictly after its predecessor,
    // so the sorted scan runs only then. The stable sort puts equal places next to each other.
    if (unsorted) {
        BuildOrder();
        for (size_t position = 1; position < m_order.size(); ++position) {
            const CellEntry& a = m_cells[m_order[position - 1]];
            const CellEntry& b = m_cells[m_order[position]];
            if (a.row == b.row && a.column == b.column) {
                throw Damage("the cell " + CellRefText(static_cast<int32_t>(a.row), a.column) + " appears twice");
            }
        }
    }
    // Followers pointing at no group would break on any change; the application refuses them too.
    for (const Follower& follower : m_followers) {
        if (m_groups.find(follower.si) == m_groups.end()) {
            throw Damage("a cell uses shared formula " + std::to_string(follower.si) + ", which is not defined");
        }
    }
    // Runs after the order is settled, since it visits block ranges through ForEach.
    MarkBlocks();
    m_usedStale = true;
}

// Returns false to ask for a one-piece read. Any trouble, including damage, ends here quietly, so
// the one-piece read reports the error. Only the head reader's bad_alloc is rethrown. On success
// the tables hold both halves merged.
bool WorksheetPart::ParseInTwo(const Context& context, bool& unsorted) {
    SheetHead head;
    try {
        head.Parse(m_xml);
    } catch (const std::exception&) {
        return false;
    }
    if (!head.found) {
        return false;
    }
    // Cut at a row start tag near the middle: "<" cannot occur in text or attribute values, and a
    // cut inside a comment or CDATA section makes the first half fail, which falls back.
    std::string row = "<" + Qualified(head.sheetDataPrefix, "row");
    // The search starts halfway through the bytes after the sheetData start tag. For example, with
    // 4,000,000 bytes and the start tag ending at 1,000, it starts at 2,000,500.
    size_t middle = head.sheetData.startTagEnd + (m_xml.size() - head.sheetData.startTagEnd) / 2;
    size_t cut = m_xml.find(row, middle);
    // A match must be followed by whitespace, '>' or '/', so a longer name that begins the same
    // way, such as "<rows", is passed over.
    while (cut != std::string::npos && cut + row.size() < m_xml.size() &&
           std::string_view(" \t\r\n>/").find(m_xml[cut + row.size()]) == std::string_view::npos) {
        cut = m_xml.find(row, cut + 1);
    }
    if (cut == std::string::npos || cut + row.size() >= m_xml.size()) {
        return false;
    }
    std::string_view all(m_xml);
    // The tail is read as its own document: the root and sheetData start tags are copied in front
    // of it, keeping their namespace declarations, so prefixes resolve the same way.
    std::string opening =
        std::string(all.substr(head.root.begin, head.root.startTagEnd - head.root.begin)) +
        std::string(all.substr(head.sheetData.begin, head.sheetData.startTagEnd - head.sheetData.begin));
    // Closes sheetData and the root after the head, so that the first half ends as a well-formed
    // document.
    std::string closing = "</" + Qualified(head.sheetDataPrefix, "sheetData") + "></" + head.rootName + ">";

    // The worker fills its own part, so the two readers share no tables; the results are joined
    // afterwards by MergeTail.
    WorksheetPart tail;
    tail.ReserveCells(m_xml.size() - cut);
    bool tailUnsorted = false;
    std::exception_ptr tailFailure;
    std::thread worker([&] {
        try {
            Reader reader(tail, context, Reader::Piece::Tail,
                          static_cast<int64_t>(cut) - static_cast<int64_t>(opening.size()));
            reader.Parse({opening, all.substr(cut)});
            reader.Finish();
            tailUnsorted = reader.unsorted;
        } catch (...) {
            tailFailure = std::current_exception();
        }
    });
    bool headParsed = true;
    try {
        Reader reader(*this, context, Reader::Piece::Head);
        reader.Parse({all.substr(0, cut), closing});
        reader.Finish();
        unsorted = reader.unsorted;
    } catch (const std::bad_alloc&) {
        worker.join();
        throw;
    } catch (...) {
        headParsed = false;
    }
    worker.join();
    if (!headParsed || tailFailure) {
        // Damage is reported (and an odd cut undone) by reading the sheet in one piece.
        ResetParsed();
        return false;
    }
    MergeTail(std::move(tail), tailUnsorted, unsorted);
    return true;
}

// Appends the tail's tables. Cell indices move by the head's cell count, and text indices of
// inline, formula-string and error cells move by the head's text count. Offsets need no change,
// since the tail reader already shifted them. The order check across the seam follows the same
// rule the readers use.
void WorksheetPart::MergeTail(WorksheetPart&& tail, bool tailUnsorted, bool& unsorted) {
    uint32_t cellBase = static_cast<uint32_t>(m_cells.size());
    uint32_t textBase = static_cast<uint32_t>(m_texts.size());
    if (!m_cells.empty() && !tail.m_cells.empty()) {
        const CellEntry& last = m_cells.back();
        const CellEntry& first = tail.m_cells.front();
        if (first.row < last.row || (first.row == last.row && first.column <= last.column)) {
            unsorted = true;
        }
    }
    unsorted = unsorted || tailUnsorted;
    m_cells.reserve(m_cells.size() + tail.m_cells.size());
    for (CellEntry cell : tail.m_cells) {
        if (cell.kind == CellKind::InlineString || cell.kind == CellKind::FormulaString ||
            cell.kind == CellKind::Error) {
            cell.aux += textBase;
        }
        m_cells.push_back(cell);
    }
    // Swapping with an empty vector frees the tail's cell storage before the remaining tables are
    // moved.
    std::vector<CellEntry>().swap(tail.m_cells);
    for (std::string& text : tail.m_texts) {
        m_texts.push_back(std::move(text));
    }
    for (RowEntry row : tail.m_rows) {
        row.firstCell += cellBase;
        m_rows.push_back(row);
    }
    for (auto& [index, extras] : tail.m_extras) {
        m_extras[index + cellBase] = std::move(extras);
    }
    for (auto& [si, group] : tail.m_groups) {
        group.master += cellBase;
        // A group number in both halves keeps the tail's group, just as a later master replaces an
        // earlier one in a single read.
        m_groups[si] = std::move(group);
    }
    for (Follower follower : tail.m_followers) {
        follower.cell += cellBase;
        m_followers.push_back(follower);
    }
    for (Block block : tail.m_blocks) {
        block.master += cellBase;
        m_blocks.push_back(block);
    }
    m_hasFormulas = m_hasFormulas || tail.m_hasFormulas;
    // The head's end tag was the artificial one, so the real sheetData end comes from the tail.
    // The cut lay at a row, so sheetData is never empty here.
    m_sheetDataEndTagBegin = tail.m_sheetDataEndTagBegin;
    m_sheetDataEmpty = false;
}

void WorksheetPart::ReserveCells(size_t xmlSize) {
    // Room for as many cells as the markup could hold (the shortest cell takes 15 bytes). Pages
    // never written cost no memory, and the vector never grows by copying itself.
    constexpr size_t kShortestCell = 15;
    constexpr size_t kMostCells = size_t{1} << 26;
    // For example, a 30,000,000-byte part reserves 2,000,016 entries; the 2^26 cap matters only
    // past about a gigabyte.
    m_cells.reserve(std::min(kMostCells, xmlSize / kShortestCell + 16));
}

// Undoes a partial read. Swapping m_cells with an empty vector gives back its storage, where
// clear() would keep it.
void WorksheetPart::ResetParsed() {
    std::vector<CellEntry>().swap(m_cells);
    m_rows.clear();
    m_columns.clear();
    m_texts.clear();
    m_extras.clear();
    m_groups.clear();
    m_followers.clear();
    m_blocks.clear();
    m_prefix.clear();
    m_rootPrefix.clear();
    m_sheetDataBegin = m_sheetDataStartTagEnd = m_sheetDataEndTagBegin = 0;
    m_sheetDataEmpty = false;
    m_hasFormulas = false;
}

// Sorts cell indices by row, then column, without moving the cells. The stable sort keeps document
// order among equal places. The generation count lets ForEach notice that the order was rebuilt
// during a visit.
void WorksheetPart::BuildOrder() const {
    m_order.resize(m_cells.size());
    std::iota(m_order.begin(), m_order.end(), 0u);
    std::stable_sort(m_order.begin(), m_order.end(), [this](uint32_t a, uint32_t b) {
        const CellEntry& x = m_cells[a];
        const CellEntry& y = m_cells[b];
        return x.row != y.row ? x.row < y.row : x.column < y.column;
    });
    m_orderStale = false;
    ++m_orderGeneration;
}

// Returns the position in sorted order of the first cell at or after (row, column). Row and column
// are packed into one key with the column in the low 16 bits, so row 3, column 2 gives 196,610.
// The caller must make sure the order is current.
size_t WorksheetPart::LowerBound(int32_t row, int32_t column) const {
    size_t low = 0;
    size_t high = m_cells.size();
    uint64_t key = (static_cast<uint64_t>(row) << 16) | static_cast<uint64_t>(column);
    while (low < high) {
        size_t middle = low + (high - low) / 2;
        const CellEntry& entry = m_cells[Sorted(middle)];
        uint64_t here = (static_cast<uint64_t>(entry.row) << 16) | entry.column;
        if (here < key) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    return low;
}

// Rebuilds a stale order first, then checks that the cell found by LowerBound is at exactly this
// place.
std::optional<uint32_t> WorksheetPart::Find(int32_t row, int32_t column) const {
    if (m_orderStale) {
        BuildOrder();
    }
    size_t position = LowerBound(row, column);
    if (position < m_cells.size()) {
        uint32_t index = Sorted(position);
        const CellEntry& entry = m_cells[index];
        if (static_cast<int32_t>(entry.row) == row && entry.column == column) {
            return index;
        }
    }
    return std::nullopt;
}

// Bounding box of every cell entry, added and empty ones included. It is recomputed only after
// AddNumber or construction marks it stale, and is nullopt when the sheet has no cells.
std::optional<Rect> WorksheetPart::UsedRect() const {
    if (m_usedStale) {
        m_used.reset();
        for (const CellEntry& entry : m_cells) {
            int32_t row = static_cast<int32_t>(entry.row);
            int32_t column = entry.column;
            if (!m_used) {
                m_used = Rect{row, column, row, column};
            } else {
                m_used->firstRow = std::min(m_used->firstRow, row);
                m_used->lastRow = std::max(m_used->lastRow, row);
                m_used->firstColumn = std::min(m_used->firstColumn, column);
                m_used->lastColumn = std::max(m_used->lastColumn, column);
            }
        }
        m_usedStale = false;
    }
    return m_used;
}

// Visits the cells inside rect in row-then-column order. A cell left of the rect jumps by binary
// search to the rect's first column in that row. A cell right of it jumps to the next row. For
// B2:C3, meeting A2 jumps to B2, meeting D2 jumps to B3, and meeting D3 ends the walk.
void WorksheetPart::ForEach(const Rect& rect, const std::function<void(uint32_t)>& visit) const {
    if (m_orderStale) {
        BuildOrder();
    }
    uint64_t generation = m_orderGeneration;
    size_t position = LowerBound(rect.firstRow, rect.firstColumn);
    while (position < m_cells.size()) {
        uint32_t index = Sorted(position);
        int32_t row = static_cast<int32_t>(m_cells[index].row);
        int32_t column = m_cells[index].column;
        if (row > rect.lastRow) {
            break;
        }
        if (column < rect.firstColumn) {
            position = LowerBound(row, rect.firstColumn);
            continue;
        }
        if (column > rect.lastColumn) {
            if (row >= rect.lastRow) {
                break;
            }
            position = LowerBound(row + 1, rect.firstColumn);
            continue;
        }
        visit(index);
        if (m_orderStale || generation != m_orderGeneration) {
            // visit added cells: find our place again in the new order.
            if (m_orderStale) {
                BuildOrder();
            }
            generation = m_orderGeneration;
            // Seeks to just after the visited cell in the rebuilt order, so no cell is visited
            // twice and cells the visit added are reached if they lie ahead.
            position = LowerBound(row, column + 1);
        } else {
            ++position;
        }
    }
}

// A block of one cell is skipped, so its master stays changeable. In larger blocks the master gets
// kBlockMaster and every other cell in range gets kInBlock, and SetNumber refuses both.
void WorksheetPart::MarkBlocks() {
    for (const Block& block : m_blocks) {
        if (block.ref.firstRow == block.ref.lastRow && block.ref.firstColumn == block.ref.lastColumn) {
            continue;
        }
        m_cells[block.master].flags |= kBlockMaster;
        ForEach(block.ref, [&](uint32_t index) {
            if (index != block.master) {
                m_cells[index].flags |= kInBlock;
            }
        });
    }
}

// aux indexes the workbook's shared strings for shared-string cells, and this part's own texts for
// the other text kinds.
std::string_view WorksheetPart::TextOf(uint32_t index, const SharedStrings& strings) const {
    const CellEntry& entry = m_cells[index];
    if (entry.kind == CellKind::SharedString) {
        return strings.At(entry.aux);
    }
    return m_texts[entry.aux];
}

StoredValue WorksheetPart::Stored(uint32_t index, const SharedStrings& strings) const {
    const CellEntry& entry = m_cells[index];
    StoredValue value;
    // Cells inside a block count as formulas too, since their values come from the block master's
    // formula.
    value.formula = (entry.flags & (kFormula | kInBlock)) != 0;
    switch (entry.kind) {
        case CellKind::Empty:
            break;
        case CellKind::Number:
        case CellKind::Date:
            value.kind = StoredKind::Number;
            value.number = entry.number;
            break;
        case CellKind::SharedString:
        case CellKind::InlineString:
        case CellKind::FormulaString:
            value.kind = StoredKind::Text;
            value.text = std::string(TextOf(index, strings));
            break;
        case CellKind::Boolean:
            value.kind = StoredKind::Boolean;
            // A boolean is stored as the number 0 or 1.
            value.number = entry.aux;
            break;
        case CellKind::Error:
            value.kind = StoredKind::Error;
            value.text = m_texts[entry.aux];
            break;
    }
    return value;
}

// Numbers and dates go through the cell's number format under the locale and date system, and
// texts through its text format. Booleans read TRUE or FALSE, and errors read their code as
// stored.
std::string WorksheetPart::Text(uint32_t index, const SharedStrings& strings, const Styles& styles,
                                const NumberLocale& locale, bool date1904) const {
    const CellEntry& entry = m_cells[index];
    switch (entry.kind) {
        case CellKind::Empty:
            return {};
        case CellKind::Number:
        case CellKind::Date:
            return styles.FormatOf(entry.style).Format(entry.number, locale, date1904);
        case CellKind::SharedString:
        case CellKind::InlineString:
        case CellKind::FormulaString:
            return styles.FormatOf(entry.style).FormatText(TextOf(index, strings));
        case CellKind::Boolean:
            return entry.aux ? "TRUE" : "FALSE";
        case CellKind::Error:
            return m_texts[entry.aux];
    }
    return {};
}

// Dates do not count, even though they also hold a number.
bool WorksheetPart::ShowsPlainNumber(uint32_t index, const Styles& styles) const {
    const CellEntry& entry = m_cells[index];
    return entry.kind == CellKind::Number && std::isfinite(entry.number) &&
           styles.FormatOf(entry.style).ShowsPlainNumbers();
}

// A formula cell sets m_formulaReplaced. A shared master first hands its group to the remaining
// followers, since its formula text is about to go. Any earlier rewrite is dropped, because the
// cell is written fresh from its entry.
void WorksheetPart::SetNumber(uint32_t index, double value) {
    CellEntry& entry = m_cells[index];
    if (entry.flags & (kInBlock | kBlockMaster)) {
        throw Failure(errors::kHostError, "You can't change part of an array or data table.");
    }
    if (entry.flags & kFormula) {
        m_formulaReplaced = true;
        if (entry.flags & kSharedMaster) {
            MoveSharedMaster(index);
        }
    }
    m_rewritten.erase(index);
    CellEntry& same = m_cells[index];
    same.kind = CellKind::Number;
    same.number = value;
    // Clearing kSharedFollower takes the cell out of its group: MoveSharedMaster skips followers
    // without the flag.
    same.flags = static_cast<uint16_t>((same.flags & kKeptOnChange) | kChanged);
    m_changed = true;
}

// New cells are always written with r. They take the style of a row with customFormat, or else the
// style of a col range that covers the column. The last match wins in each case. They are appended
// after the parsed cells, so the order and used rectangle go stale.
void WorksheetPart::AddNumber(int32_t row, int32_t column, double value) {
    if (m_sheetDataStartTagEnd == 0) {
        throw Failure(errors::kHostError, "The sheet has no cell data to add a cell to.");
    }
    if (m_cells.size() >= UINT32_MAX - 1) {
        throw Failure(errors::kHostError, "The sheet has too many cells.");
    }
    CellEntry entry{};
    entry.row = static_cast<uint32_t>(row);
    entry.column = static_cast<uint16_t>(column);
    entry.kind = CellKind::Number;
    entry.number = value;
    entry.flags = kAdded | kChanged | kHasR;
    // A new cell takes its row's format, else its column's, as the application does.
    for (const RowEntry& candidate : m_rows) {
        if (static_cast<int32_t>(candidate.row) == row && candidate.customFormat) {
            entry.style = candidate.style;
        }
    }
    if (entry.style == 0) {
        for (const ColumnStyle& columns : m_columns) {
            if (static_cast<uint32_t>(column) >= columns.first && static_cast<uint32_t>(column) <= columns.last) {
                entry.style = columns.style;
            }
        }
    }
    if (entry.style != 0) {
        entry.flags |= kHasS;
    }
    m_cells.push_back(entry);
    m_orderStale = true;
    m_usedStale = true;
    m_changed = true;
}

// Hands a shared group to the followers that still use it before its master becomes a plain
// number. If no followers remain, the group is dropped. If the first remaining follower is the
// top-left of the followers' box, it becomes the new master. Otherwise every follower gets its
// formula written out in full.
void WorksheetPart::MoveSharedMaster(uint32_t index) {
    auto group = std::find_if(m_groups.begin(), m_groups.end(),
                              [index](const auto& item) { return item.second.master == index; });
    if (group == m_groups.end()) {
        return;
    }
    uint32_t si = group->first;
    SharedGroup& shared = group->second;
    const CellEntry& master = m_cells[index];
    std::vector<const Follower*> remaining;
    for (const Follower& follower : m_followers) {
        // Followers that were since changed to numbers or rewritten have lost kSharedFollower and
        // no longer count.
        if (follower.si == si && (m_cells[follower.cell].flags & kSharedFollower)) {
            remaining.push_back(&follower);
        }
    }
    if (remaining.empty()) {
        m_groups.erase(group);
        return;
    }
    // The box starts inverted, with first at the maximum and last at 1, so the first follower's
    // place sets it and the min and max calls widen it from there.
    Rect box{kMaxRows, kMaxColumns, 1, 1};
    for (const Follower* follower : remaining) {
        const CellEntry& cell = m_cells[follower->cell];
        box.firstRow = std::min<int32_t>(box.firstRow, static_cast<int32_t>(cell.row));
        box.lastRow = std::max<int32_t>(box.lastRow, static_cast<int32_t>(cell.row));
        box.firstColumn = std::min<int32_t>(box.firstColumn, cell.column);
        box.lastColumn = std::max<int32_t>(box.lastColumn, cell.column);
    }
    // Rebuilds a follower's markup from its original bytes before the f element, the new element,
    // and the original bytes after it. Serialize writes the result in place of the cell. The
    // cleared follower flag keeps the cell from being handed a group twice.
    auto rewrite = [&](const Follower& follower, const std::string& formulaElement) {
        const CellEntry& cell = m_cells[follower.cell];
        std::string markup = m_xml.substr(cell.start, follower.formulaBegin - cell.start);
        markup += formulaElement;
        markup += m_xml.substr(follower.formulaEnd, cell.start + cell.length - follower.formulaEnd);
        m_rewritten[follower.cell] = std::move(markup);
        m_cells[follower.cell].flags =
            static_cast<uint16_t>((m_cells[follower.cell].flags & ~kSharedFollower) | kRewritten);
    };
    auto shifted = [&](const CellEntry& cell) {
        return ShiftFormula(shared.text, static_cast<int32_t>(cell.row) - static_cast<int32_t>(master.row),
                            static_cast<int32_t>(cell.column) - static_cast<int32_t>(master.column));
    };
    const Follower& next = *remaining.front();
    const CellEntry& nextCell = m_cells[next.cell];
    // For example, with master A1 and followers A2 and A3, A2 is the top-left of A2:A3. It takes
    // the group, with ref A2:A3 and the master's formula shifted by one row and no columns.
    if (static_cast<int32_t>(nextCell.row) == box.firstRow && nextCell.column == box.firstColumn) {
        // The first follower becomes the master of what is left of the group.
        std::string f = Qualified(CellPrefix(next.cell), "f");
        std::string text = shifted(nextCell);
        std::string element = "<" + f;
        for (const auto& [name, value] : shared.attributes) {
            // All of the old master's f attributes are copied in order; only ref is replaced, by
            // the followers' box.
            AppendAttribute(element, name.c_str(), name == "ref" ? RangeRefText(box) : value);
        }
        element += ">";
        AppendEscapedText(element, text);
        element += "</" + f + ">";
        uint32_t newMaster = next.cell;
        rewrite(next, element);
        m_cells[newMaster].flags |= kSharedMaster;
        shared.master = newMaster;
        shared.text = std::move(text);
        shared.ref = box;
        return;
    }
    // Otherwise every follower gets a formula of its own.
    for (const Follower* follower : remaining) {
        std::string f = Qualified(CellPrefix(follower->cell), "f");
        std::string element = "<" + f + ">";
        AppendEscapedText(element, shifted(m_cells[follower->cell]));
        element += "</" + f + ">";
        rewrite(*follower, element);
    }
    m_groups.erase(group);
}

// The prefix the cell was written with: from its extras entry if it has one, else the part's
// default cell prefix.
std::string_view WorksheetPart::CellPrefix(uint32_t index) const {
    if (m_cells[index].flags & kExtras) {
        return m_extras.at(index).prefix;
    }
    return m_prefix;
}

namespace {

// Collects a number cell's markup in a buffer on the stack, which one append then copies: most
// of the time goes to the many short pieces of the markup.
class CellBuffer {
public:
    static constexpr size_t kRoom = 256;

    // Add does not check room; callers use this buffer only when NumberCellBound fits in kRoom.
    void Add(std::string_view text) {
        std::memcpy(m_end, text.data(), text.size());
        m_end += text.size();
    }
    void Add(char c) { *m_end++ = c; }
    template <typename Number>
    void AddInteger(Number value) {
        m_end = std::to_chars(m_end, m_buffer + kRoom, value).ptr;
    }
    void AddShortest(double value) { m_end = ShortestText(value, m_end); }
    std::string_view Text() const { return {m_buffer, static_cast<size_t>(m_end - m_buffer)}; }

private:
    char m_buffer[kRoom];
    char* m_end = m_buffer;
};

// The same pieces appended to a string, for cells too long for the buffer.
class CellString {
public:
    explicit CellString(std::string& out) : m_out(out) {}
    void Add(std::string_view text) { m_out += text; }
    void Add(char c) { m_out += c; }
    template <typename Number>
    void AddInteger(Number value) {
        // Sixteen characters hold any uint32 or uint16 in decimal.
        char digits[16];
        m_out.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
    }
    void AddShortest(double value) {
        char digits[kLongestShortestText];
        m_out.append(digits, ShortestText(value, digits));
    }

private:
    std::string& m_out;
};

// Writes a plain number cell: the start tag with r, s and any kept extras, then the number in its
// shortest form inside v. No t attribute is written, so the cell reads as a number. The sink is
// either the stack buffer or the output string.
template <typename Sink>
void WriteNumberCell(Sink& out, const CellEntry& entry, bool hasR, bool hasS, std::string_view prefix,
                     std::string_view extras) {
    auto name = [&](std::string_view local) {
        if (!prefix.empty()) {
            out.Add(prefix);
            out.Add(':');
        }
        out.Add(local);
    };
    out.Add('<');
    name("c");
    if (hasR) {
        char letters[3];
        int count = 0;
        // Column letters count in base 26 with no zero digit, least significant first. For column
        // 28, (27 % 26) gives 'B', and 27 / 26 leaves 1, which gives 'A'. Read backwards, this is
        // "AB".
        for (uint32_t column = entry.column; column > 0 && count < 3; column = (column - 1) / 26) {
            letters[count++] = static_cast<char>('A' + (column - 1) % 26);
        }
        out.Add(" r=\"");
        while (count > 0) {
            out.Add(letters[--count]);
        }
        out.AddInteger(entry.row);
        out.Add('"');
    }
    if (hasS) {
        out.Add(" s=\"");
        out.AddInteger(entry.style);
        out.Add('"');
    }
    out.Add(extras);
    out.Add('>');
    out.Add('<');
    name("v");
    out.Add('>');
    out.AddShortest(entry.number);
    out.Add("</");
    name("v");
    out.Add("></");
    name("c");
    out.Add('>');
}

}  // namespace

void WorksheetPart::AppendNumberCell(std::string& out, uint32_t index) const {
    const CellEntry& entry = m_cells[index];
    std::string_view prefix = CellPrefix(index);
    std::string_view extras = (entry.flags & kExtras) ? std::string_view(m_extras.at(index).attributes) : "";
    bool hasR = (entry.flags & kHasR) != 0;
    bool hasS = (entry.flags & kHasS) != 0;
    // NumberCellBound never undercounts, so cells that fit are built on the stack and copied with
    // one append; longer ones, usually with many extras, append directly.
    if (NumberCellBound(index) <= CellBuffer::kRoom) {
        CellBuffer buffer;
        WriteNumberCell(buffer, entry, hasR, hasS, prefix, extras);
        out += buffer.Text();
    } else {
        CellString sink(out);
        WriteNumberCell(sink, entry, hasR, hasS, prefix, extras);
    }
}

// Upper bound on the length of the markup WriteNumberCell produces. The prefix and its colon
// appear four times, the fixed characters come to 14, and the number counts at its longest. The r
// attribute adds 5 characters plus up to 3 letters (columns past 702, "ZZ", need 3) and the row's
// digits; s adds 5 plus its digits.
size_t WorksheetPart::NumberCellBound(uint32_t index) const {
    constexpr size_t kLongestNumber = kLongestShortestText;
    const CellEntry& entry = m_cells[index];
    size_t prefix = CellPrefix(index).size();
    prefix += prefix > 0 ? 1 : 0;
    size_t length = 4 * prefix + 2 + 1 + 3 + 4 + 4 + kLongestNumber;  // <c > <v> </v> </c>
    auto digits = [](uint32_t value) {
        size_t count = 1;
        while (value >= 10) {
            value /= 10;
            ++count;
        }
        return count;
    };
    if (entry.flags & kHasR) {
        length += 5 + (entry.column > 702 ? 3 : entry.column > 26 ? 2 : 1) + digits(entry.row);
    }
    if (entry.flags & kHasS) {
        length += 5 + digits(entry.style);
    }
    if (entry.flags & kExtras) {
        length += m_extras.at(index).attributes.size();
    }
    return length;
}

// Turns cells added after parsing into splices, grouped by row in row-then-column order. In a row
// with an end tag, each cell goes before the first original cell to its right. A self-closed row
// has its start tag rewritten as an element holding the new cells. A new row goes before the first
// parsed row with a higher number, or before the sheetData end tag.
void WorksheetPart::AppendInsertions(std::vector<Splice>& splices) const {
    std::vector<uint32_t> added;
    for (uint32_t index = m_parsedCells; index < m_cells.size(); ++index) {
        added.push_back(index);
    }
    if (added.empty()) {
        return;
    }
    std::sort(added.begin(), added.end(), [this](uint32_t a, uint32_t b) {
        return m_cells[a].row != m_cells[b].row ? m_cells[a].row < m_cells[b].row
                                                : m_cells[a].column < m_cells[b].column;
    });
    std::string rowName = Qualified(m_prefix, "row");
    std::string newRowsForEmptySheetData;
    for (size_t i = 0; i < added.size();) {
        uint32_t row = m_cells[added[i]].row;
        size_t j = i;
        while (j < added.size() && m_cells[added[j]].row == row) {
            ++j;
        }
        const RowEntry* existing = nullptr;
        for (const RowEntry& candidate : m_rows) {
            if (candidate.row == row) {
                existing = &candidate;
                break;
            }
        }
        std::string cells;
        for (size_t k = i; k < j; ++k) {
            if (existing && !existing->selfClosed) {
                // Each cell goes before the first cell of the row that lies to its right.
                uint64_t at = existing->endTagBegin;
                for (uint32_t c = existing->firstCell; c < existing->firstCell + existing->cellCount; ++c) {
                    if (m_cells[c].column > m_cells[added[k]].column) {
                        at = m_cells[c].start;
                        break;
                    }
                }
                std::string cell;
                AppendNumberCell(cell, added[k]);
                // Several cells inserted at one place arrive in column order; Serialize's stable
                // sort keeps that order.
                splices.push_back({at, at, std::move(cell)});
            } else {
                AppendNumberCell(cells, added[k]);
            }
        }
        if (existing && existing->selfClosed) {
            // Dropping the last two characters removes "/>" from the self-closed tag, so ">" can
            // reopen it as an element with content.
            std::string tag = m_xml.substr(existing->begin, existing->startTagEnd - existing->begin - 2);
            splices.push_back({existing->begin, existing->startTagEnd, tag + ">" + cells + "</" + rowName + ">"});
        } else if (!existing) {
            std::string element = "<" + rowName + " r=\"" + std::to_string(row) + "\">" + cells + "</" + rowName + ">";
            // A self-closed sheetData has no end tag to insert before, so all new rows are
            // gathered and the start tag is rewritten once below as a full element.
            if (m_sheetDataEmpty) {
                newRowsForEmptySheetData += element;
            } else {
                uint64_t at = m_sheetDataEndTagBegin;
                for (const RowEntry& candidate : m_rows) {
                    if (candidate.row > row) {
                        at = candidate.begin;
                        break;
                    }
                }
                splices.push_back({at, at, std::move(element)});
            }
        }
        i = j;
    }
    if (!newRowsForEmptySheetData.empty()) {
        std::string tag = m_xml.substr(m_sheetDataBegin, m_sheetDataStartTagEnd - m_sheetDataBegin - 2);
        splices.push_back({m_sheetDataBegin, m_sheetDataStartTagEnd,
                           tag + ">" + newRowsForEmptySheetData + "</" + Qualified(m_prefix, "sheetData") + ">"});
    }
}

// A single piece covering the whole part.
std::string WorksheetPart::Serialize() const {
    return std::move(Serialize({}).front());
}

// Each fraction in cuts is a share of the part's size, in increasing order. Each cut moves to the
// start of the first parsed cell at or after its target. Cutting stops at a cut that does not
// advance or that lies inside a splice. For example, a cut of 0.5 on a 10,000,000-byte part starts
// the second piece at the first cell at or after byte 5,000,000. The pieces, in order, make up the
// whole part.
std::vector<std::string> WorksheetPart::Serialize(const std::vector<double>& cuts) const {
    std::vector<Splice> rare;
    AppendInsertions(rare);
    std::stable_sort(rare.begin(), rare.end(), [](const Splice& a, const Splice& b) { return a.begin < b.begin; });
    // Pieces start at cells, where no change straddles the cut.
    std::vector<Piece> pieces(1);
    for (double fraction : cuts) {
        auto target = static_cast<uint64_t>(fraction * static_cast<double>(m_xml.size()));
        auto cell = std::partition_point(m_cells.begin(), m_cells.begin() + m_parsedCells,
                                         [target](const CellEntry& entry) { return entry.start < target; });
        if (cell == m_cells.begin() + m_parsedCells || cell->start <= pieces.back().begin) {
            break;
        }
        uint64_t cut = cell->start;
        if (std::any_of(rare.begin(), rare.end(), [cut](const Splice& s) { return s.begin < cut && s.end > cut; })) {
            break;
        }
        pieces.back().end = cut;
        pieces.back().endCell = static_cast<uint32_t>(cell - m_cells.begin());
        pieces.push_back({cut, 0, pieces.back().endCell, 0, 0, 0});
    }
    pieces.back().end = m_xml.size();
    pieces.back().endCell = m_parsedCells;
    // Each piece takes the splices that begin in its range, and the last one takes all that
    // remain. An insertion exactly at a cut belongs to the later piece, where it goes before that
    // piece's first cell.
    for (Piece& piece : pieces) {
        piece.firstRare = static_cast<size_t>(
            std::partition_point(rare.begin(), rare.end(), [&](const Splice& s) { return s.begin < piece.begin; }) -
            rare.begin());
        piece.endRare =
            &piece == &pieces.back()
                ? rare.size()
                : static_cast<size_t>(std::partition_point(rare.begin(), rare.end(),
                                                           [&](const Splice& s) { return s.begin < piece.end; }) -
                                      rare.begin());
    }
    std::vector<std::string> out(pieces.size());
    // Each piece is built by SerializePiece from shared read-only tables, and its result goes into
    // its own slot.
    SideBySide(pieces.size(), [&](size_t index) { out[index] = SerializePiece(pieces[index], rare); });
    return out;
}

// Copies the piece's original bytes. Each changed cell is written fresh, each rewritten cell comes
// from m_rewritten, and each splice is applied before the first changed cell it precedes and at
// the end. Parsed cells lie in document order with rising start offsets, so position only moves
// forward. Added cells lie past endCell and arrive only through splices.
std::string WorksheetPart::SerializePiece(const Piece& piece, const std::vector<Splice>& rare) const {
    // Sized up front, numbers at their longest: a copy that grows by doubling would need three
    // times the part at its peak, while room that is reserved but never written costs no memory.
    uint64_t size = piece.end - piece.begin;
    for (size_t i = piece.firstRare; i < piece.endRare; ++i) {
        // A splice shorter than the bytes it replaces wraps this unsigned sum, but arithmetic
        // modulo 2^64 still gives the right total.
        size += rare[i].text.size() - (rare[i].end - rare[i].begin);
    }
    for (uint32_t index = piece.firstCell; index < piece.endCell; ++index) {
        const CellEntry& entry = m_cells[index];
        if (entry.flags & kChanged) {
            size_t bound = NumberCellBound(index);
            // A changed cell reserves its bound minus its old length, never less than nothing,
            // since the new markup can be longer than the bound's estimate of the old.
            size += bound - std::min<uint64_t>(entry.length, bound);
        } else if (entry.flags & kRewritten) {
            size += m_rewritten.at(index).size() - entry.length;
        }
    }
    std::string out;
    out.reserve(size);
    uint64_t position = piece.begin;
    size_t next = piece.firstRare;
    auto flushRare = [&](uint64_t upTo) {
        // Applies every splice that begins at or before upTo: it copies the original bytes up to
        // the splice, then the splice's text, then skips the span it replaces. Insertions at a
        // cell's start therefore go before that cell.
        while (next < piece.endRare && rare[next].begin <= upTo) {
            out.append(m_xml, position, rare[next].begin - position);
            out += rare[next].text;
            position = std::max(position, rare[next].end);
            ++next;
        }
    };
    for (uint32_t index = piece.firstCell; index < piece.endCell; ++index) {
        const CellEntry& entry = m_cells[index];
        if (!(entry.flags & (kChanged | kRewritten))) {
            continue;
        }
        flushRare(entry.start);
        out.append(m_xml, position, entry.start - position);
        if (entry.flags & kChanged) {
            AppendNumberCell(out, index);
        } else {
            out += m_rewritten.at(index);
        }
        position = entry.start + entry.length;
    }
    // Applies the splices still left, then copies the rest of the piece.
    flushRare(UINT64_MAX);
    out.append(m_xml, position, piece.end - position);
    return out;
}

}  // namespace host::xlsx
