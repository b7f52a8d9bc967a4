/*
 * Builds a WorksheetPart from a sheet's markup events. These are fed either by ExpatSheetReader,
 * which forwards expat callbacks, or by the scanner's Start, End, Text and PlainCell calls. The
 * Reader tracks depth and section flags for cols, sheetData, row, cell, formula and inline string.
 * From them it records each row's and cell's byte offsets, style, position and decoded value,
 * along with column styles, formula groups and per-cell extra attributes. Offsets are stored as
 * 32-bit values shifted by m_shift. A sheet can be read in pieces, and Unsplittable is thrown when
 * a Tail piece's first row lacks a number.
 */
#include "host/xlsx/worksheet_builder.h"
#include "host/files/damage.h"

#include <atomic>
#include <charconv>
#include <cmath>
#include <stdexcept>

#include "host/text/iso_date.h"
#include "host/xlsx/cell_ref.h"
#include "host/xlsx/shared_strings.h"
#include "host/xlsx/worksheet_cell_flags.h"

namespace host::xlsx {

namespace {

// A sheet that cannot be read in two halves; it is read in one.
struct Unsplittable {};

// Total of plain cells read by all readers. Each Reader adds its own count when destroyed, and
// PlainCellsRead returns the total.
std::atomic<uint64_t> g_plainCells{0};

// Strips XML white space (space, tab, LF, CR) from both ends.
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

// Accepts a decimal double after trimming and dropping one leading '+', only when the whole text
// is consumed and the value is finite. " 2.5e3" gives 2500, while "1,5" and "inf" give none.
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

// The whole trimmed text must be a decimal integer that fits 64 bits, so "-1", "" and "12a" give
// none.
std::optional<uint64_t> ParseUnsigned(std::string_view text) {
    text = Trim(text);
    uint64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

}  // namespace

// Folds this reader's count into the shared total only when it read any plain cells.
WorksheetPart::Reader::~Reader() {
    if (m_plainCells != 0) {
        g_plainCells += m_plainCells;
    }
}

uint64_t PlainCellsRead() {
    return g_plainCells;
}

// Declarations arrive before the Start of their element. They are kept re-serialized as xmlns
// attributes, so prefix "x" with uri "u" becomes xmlns:x="u" and an empty prefix gives plain
// xmlns.
void WorksheetPart::Reader::Namespace(const char* prefix, const char* uri) {
    m_pendingNamespaces += std::string(" xmlns") + (*prefix ? ":" : "") + prefix + "=\"";
    AppendEscapedAttribute(m_pendingNamespaces, uri);
    m_pendingNamespaces += '"';
}

void WorksheetPart::Reader::Start(const char* rawName, const char** attributes, uint64_t eventOffset,
                                  uint64_t eventLength) {
    // The current tag's place is kept so the helpers called below read this tag's offset and
    // length.
    m_offset = eventOffset;
    m_length = eventLength;
    ++m_depth;
    XmlName name = XmlName::Split(rawName);
    std::string namespaces;
    // Pending declarations belong to this element only, and swapping hands them over while
    // emptying the buffer for the next element.
    namespaces.swap(m_pendingNamespaces);
    if (m_depth == 1) {
        if (!name.IsMain("worksheet")) {
            throw XmlError(eventOffset, "the sheet part is not a worksheet");
        }
        m_part.m_rootPrefix = std::string(name.prefix);
    } else if (m_depth == 2) {
        if (name.IsMain("sheetData")) {
            ++sheetDataCount;
            m_inSheetData = true;
            m_sawSheetData = true;
            m_part.m_prefix = std::string(name.prefix);
            // Every piece except Tail records sheetData's start-tag span, and a Tail reader leaves
            // it as it is.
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
        StartCell(name.prefix, attributes, namespaces);
    } else if (m_depth == 5 && m_inCell) {
        // Children of a cell: v starts capturing value text, f goes to StartFormula, and is opens
        // an inline string whose text comes from t descendants.
        if (name.IsMain("v")) {
            m_capture = Capture::Value;
            m_value.clear();
            m_hasValue = true;
        } else if (name.IsMain("f")) {
            StartFormula(attributes);
        } else if (name.IsMain("is")) {
            m_inInline = true;
            m_hasInline = true;
        }
    } else if (m_depth >= 6 && m_inInline) {
        // m_phonetic counts open rPh elements, so t text inside a phonetic run is left out of the
        // inline string.
        if (name.IsMain("rPh")) {
            ++m_phonetic;
        } else if (name.IsMain("t") && m_phonetic == 0) {
            m_capture = Capture::Inline;
        }
    }
}

void WorksheetPart::Reader::End(const char* rawName, uint64_t eventOffset, uint64_t eventLength) {
    m_offset = eventOffset;
    m_length = eventLength;
    // A Head piece closes the section without setting the end-tag fields.
    if (m_depth == 2 && m_inSheetData && m_piece == Piece::Head) {
        m_inSheetData = false;
    } else if (m_depth == 2 && m_inSheetData) {
        // For an empty <sheetData/>, the end length is 0, the end tag is placed at the start tag's
        // end, and m_sheetDataEmpty is set.
        uint64_t length = EventLength();
        m_part.m_sheetDataEmpty = length == 0;
        m_part.m_sheetDataEndTagBegin = length == 0 ? m_part.m_sheetDataStartTagEnd : Offset32(EventOffset());
        m_inSheetData = false;
    } else if (m_depth == 2) {
        m_inCols = false;
    } else if (m_depth == 3 && m_inRow) {
        EndRow();
    } else if (m_depth == 4 && m_inCell) {
        EndCell();
    } else if (m_depth == 5 && m_inCell) {
        // A zero-length end means <f/>, whose span ends where its start tag does.
        if (m_capture == Capture::Formula || m_inFormula) {
            uint64_t length = EventLength();
            m_formulaEnd = Offset32(length == 0 ? m_formulaStartTagEnd : EventOffset() + length);
            m_inFormula = false;
        }
        // Closing any cell child ends inline-string and text capture.
        m_inInline = false;
        m_capture = Capture::None;
    } else if (m_depth >= 6 && m_inInline) {
        XmlName name = XmlName::Split(rawName);
        if (name.IsMain("rPh")) {
            --m_phonetic;
        } else if (name.IsMain("t")) {
            m_capture = Capture::None;
        }
    }
    --m_depth;
}

// A text run may come in several calls, so each capture appends rather than replaces.
void WorksheetPart::Reader::Text(std::string_view text) {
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

void WorksheetPart::Reader::Finish() {
    // A nonzero depth means some element, the root at least, was never closed.
    if (m_depth != 0) {
        throw Damage("the sheet part ends early");
    }
    if (!m_sawSheetData) {
        m_part.m_sheetDataBegin = m_part.m_sheetDataStartTagEnd = m_part.m_sheetDataEndTagBegin = 0;
    }
}

// Maps an offset in this piece's text to the whole part: offset 100 with m_shift -40 gives 60. A
// result below 0 or above UINT32_MAX is Damage.
uint32_t WorksheetPart::Reader::Offset32(uint64_t offset) const {
    int64_t place = static_cast<int64_t>(offset) + m_shift;
    if (place < 0 || place > static_cast<int64_t>(UINT32_MAX)) {
        throw Damage("the sheet part is too large");
    }
    return static_cast<uint32_t>(place);
}

// A cell's s must name an existing cell format: with 10 formats, "9" gives 9, while "10" or "x" is
// Damage.
uint16_t WorksheetPart::Reader::Style(std::string_view text) const {
    std::optional<uint64_t> style = ParseUnsigned(text);
    if (!style || *style >= m_context.styles || *style > UINT16_MAX) {
        throw Damage("a cell refers to cell format " + std::string(text) + ", which the workbook does not have");
    }
    return static_cast<uint16_t>(*style);
}

// Unlike a cell's s, a bad column style falls back to 0 rather than failing. A column whose style
// ends up 0 is not kept, and a missing min or max stays 0.
void WorksheetPart::Reader::StartColumn(const char** attributes) {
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

void WorksheetPart::Reader::StartRow(const char** attributes) {
    RowEntry row{};
    // Without r, a row follows the last closed row, so after row 7 it is 8.
    row.row = m_lastRow + 1;
    // A Tail piece cannot number a first row that lacks r, so the sheet must be read in one piece.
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
            row.style = style && *style < m_context.styles && *style <= UINT16_MAX ? static_cast<uint16_t>(*style) : 0;
        } else if (key == "customFormat") {
            row.customFormat = std::string_view(a[1]) == "1" || std::string_view(a[1]) == "true";
        }
    }
    // Also catches an unnumbered row that follows row kMaxRows.
    if (row.row > static_cast<uint32_t>(kMaxRows)) {
        throw Damage("the sheet has more rows than a sheet can hold");
    }
    row.begin = Offset32(EventOffset());
    row.startTagEnd = Offset32(EventOffset() + EventLength());
    // firstCell indexes m_cells, and EndRow turns the growth since then into cellCount.
    row.firstCell = static_cast<uint32_t>(m_part.m_cells.size());
    m_part.m_rows.push_back(row);
    m_inRow = true;
    // Columns restart at 1 for each row, and cells without r take m_nextColumn.
    m_nextColumn = 1;
}

void WorksheetPart::Reader::EndRow() {
    RowEntry& row = m_part.m_rows.back();
    uint64_t length = EventLength();
    // A row written empty ends with its start tag and holds no cells.
    row.endTagBegin = length == 0 ? row.startTagEnd : Offset32(EventOffset());
    row.selfClosed = length == 0;
    row.cellCount = static_cast<uint32_t>(m_part.m_cells.size()) - row.firstCell;
    m_lastRow = row.row;
    m_inRow = false;
}

void WorksheetPart::Reader::StartCell(std::string_view prefix, const char** attributes, const std::string& namespaces) {
    BeginCell();
    // Namespace declarations on the c element come first in the extras, ahead of its other unknown
    // attributes.
    std::string extras = namespaces;
    for (const char** a = attributes; *a; a += 2) {
        const char* key = a[0];
        // Single-letter names go to CellAttribute, which keeps only r, s and t. Any other name is
        // kept as text in the extras.
        if (key[0] != '\0' && key[1] == '\0' && CellAttribute(key[0], a[1])) {
            continue;
        }
        std::string_view keyView(key);
        // These are neither kept in the entry nor copied into the extras.
        if (keyView == "cm" || keyView == "vm") {
            continue;  // metadata of the value or formula, which a number replaces
        }
        AppendAttribute(extras, key, a[1]);
    }
    BeginCellContent(prefix, std::move(extras));
}

void WorksheetPart::Reader::BeginCell() {
    CellEntry& cell = m_cell;
    cell = CellEntry{};
    cell.start = Offset32(EventOffset());
    m_cellStartTagEnd = EventOffset() + EventLength();
    // Until r is read, the cell takes the current row's number and column 0, which
    // BeginCellContent then replaces.
    cell.row = m_part.m_rows.back().row;
    cell.column = 0;
    // A cell without t is a number.
    m_type = Type::Number;
    m_typeText.clear();
}

// Returns true when the letter is r, s or t and the value went into the cell's entry, and false so
// the caller keeps any other attribute.
bool WorksheetPart::Reader::CellAttribute(char key, std::string_view value) {
    CellEntry& cell = m_cell;
    switch (key) {
        case 'r': {
            std::optional<CellPosition> position = ParseCellRef(value);
            // A reference that does not parse as a cell of a sheet is Damage.
            if (!position) {
                throw Damage("a cell is at \"" + std::string(value) + "\", which is not a cell of a sheet");
            }
            cell.row = static_cast<uint32_t>(position->row);
            cell.column = static_cast<uint16_t>(position->column);
            cell.flags |= kHasR;
            return true;
        }
        case 's':
            cell.style = Style(value);
            cell.flags |= kHasS;
            return true;
        case 't':
            m_typeText = value;
            m_type = TypeOf(m_typeText);
            return true;
        default:
            return false;
    }
}

void WorksheetPart::Reader::BeginCellContent(std::string_view prefix, std::string extras) {
    CellEntry& cell = m_cell;
    // Column 0 means no r was read, so the cell takes the column after the previous cell: the
    // third cell of a row without references gets 3.
    if (cell.column == 0) {
        if (m_nextColumn > static_cast<uint32_t>(kMaxColumns)) {
            throw Damage("a row has more cells than a sheet has columns");
        }
        cell.column = static_cast<uint16_t>(m_nextColumn);
    }
    m_nextColumn = cell.column + 1u;
    // The sheet's first cell sets the prefix cells are expected to use. Later cells with another
    // prefix, or with extras, are flagged kExtras and keep both.
    if (m_part.m_cells.empty() && m_part.m_prefix != prefix) {
        m_part.m_prefix = std::string(prefix);
    }
    if (!extras.empty() || prefix != m_part.m_prefix) {
        cell.flags |= kExtras;
        m_extras = {std::string(prefix), std::move(extras)};
    }
    m_inCell = true;
    m_hasValue = false;
    m_hasInline = false;
    m_inline.clear();
    m_formulaKind = FormulaKind::None;
}

// What Start, Text and End make of the cell's events, in one call.
bool WorksheetPart::Reader::PlainCell(const PlainCellMarkup& markup) {
    // Declines unless a row is open at depth 3 and no declarations are waiting. Nothing has been
    // changed at any false return, so the reader can take the separate events instead.
    if (m_depth != 3 || !m_inRow || !m_pendingNamespaces.empty()) {
        return false;
    }
    // The name is split and checked only when it differs from the last accepted one, whose prefix
    // is kept alongside it.
    if (markup.name != m_plainCellName) {
        XmlName name = XmlName::Split(markup.name.data());
        if (!name.IsMain("c")) {
            return false;
        }
        m_plainCellName = markup.name;
        m_plainCellPrefix = std::string(name.prefix);
    }
    ++m_plainCells;
    // Depth and offsets are stepped as Start and End would step them, so BeginCell sees the start
    // tag and EndCell the end tag, with length 0 when the cell was written empty.
    ++m_depth;
    m_offset = markup.offset;
    m_length = markup.length;
    BeginCell();
    for (int i = 0; i < markup.attributeCount; ++i) {
        // The result is not needed, since the markup carries only r, s and t.
        CellAttribute(markup.attributes[i].first, markup.attributes[i].second);
    }
    // A plain cell has no extras, so only a prefix that differs from the sheet's can flag it
    // kExtras.
    BeginCellContent(m_plainCellPrefix, std::string());
    if (markup.hasValue) {
        m_hasValue = true;
        m_value.assign(markup.value);
    }
    m_offset = markup.endOffset;
    m_length = markup.endLength;
    EndCell();
    --m_depth;
    return true;
}

void WorksheetPart::Reader::StartFormula(const char** attributes) {
    // Any f flags the cell and the part as having formulas, and all its attributes are kept in
    // order for a shared master's group.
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
    // A shared f with ref is the group's master and has its text captured, while one without ref
    // is a follower. Both need an si that parses and fits 32 bits.
    if (type == "shared") {
        if (!si || *si > UINT32_MAX) {
            throw Damage("a shared formula has no valid group number");
        }
        m_si = static_cast<uint32_t>(*si);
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
            throw Damage("an array formula or data table covers \"" + std::string(ref) + "\", which is not a range");
        }
        m_formulaKind = FormulaKind::Block;
    }
}

void WorksheetPart::Reader::EndCell() {
    CellEntry& cell = m_cell;
    uint64_t length = EventLength();
    // The cell's length runs to the end of its end tag, or of its start tag when written empty: a
    // cell at 200 whose end tag is at 230 with length 4 gets length 34.
    uint64_t end = length == 0 ? m_cellStartTagEnd : EventOffset() + length;
    cell.length = Offset32(end) - cell.start;
    DecodeValue(cell);
    uint32_t index = static_cast<uint32_t>(m_part.m_cells.size());
    // Indices stay below UINT32_MAX, so each one fits the 32-bit fields that store it.
    if (index == UINT32_MAX) {
        throw Damage("the sheet has too many cells");
    }
    // unsorted is set when a cell does not come strictly after the previous one in row-then-column
    // order, such as C2 after D2 or a second D2.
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
            // A later master with the same si replaces the earlier group.
            m_part.m_groups[m_si] = std::move(group);
            break;
        }
        case FormulaKind::SharedFollower:
            cell.flags |= kSharedFollower;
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

uint32_t WorksheetPart::Reader::AddText(std::string text) {
    m_part.m_texts.push_back(std::move(text));
    return static_cast<uint32_t>(m_part.m_texts.size() - 1);
}

void WorksheetPart::Reader::DecodeValue(CellEntry& cell) {
    auto where = [&cell] { return " in cell " + CellRefText(static_cast<int32_t>(cell.row), cell.column); };
    // An empty or white-space-only v counts as absent, except for str and inlineStr, where empty
    // text is a value.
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
        // An inline string takes its is text, or its v when it has no is.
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

bool WorksheetPart::Reader::HasAttribute(const char** attributes, std::string_view name) {
    for (const char** a = attributes; *a; a += 2) {
        if (name == a[0]) {
            return true;
        }
    }
    return false;
}

// Matching is exact and case-sensitive, so "S" is Unknown.
WorksheetPart::Reader::Type WorksheetPart::Reader::TypeOf(std::string_view text) {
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

// Puts the reader inside sheetData at depth 2, so the next row Start lands at depth 3 without the
// root and sheetData start tags having been seen.
void WorksheetPart::Reader::EnterSheetData() {
    m_depth = 2;
    m_inSheetData = true;
    m_sawSheetData = true;
}

// Each expat callback is forwarded to the sheet Reader with the current tag's place in the
// document.
void ExpatSheetReader::OnStart(const char* name, const char** attributes) {
    m_sheet.Start(name, attributes, EventOffset(), EventLength());
}

void ExpatSheetReader::OnEnd(const char* name) {
    m_sheet.End(name, EventOffset(), EventLength());
}

void ExpatSheetReader::OnText(std::string_view text) {
    m_sheet.Text(text);
}

void ExpatSheetReader::OnNamespace(const char* prefix, const char* uri) {
    m_sheet.Namespace(prefix, uri);
}

}  // namespace host::xlsx
