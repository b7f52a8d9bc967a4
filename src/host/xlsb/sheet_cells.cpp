// The table of cells of a worksheet part: finding cells, the used range, the walk in sheet order,
// what a cell stores and shows, and changing cells (which only records the change).
#include <algorithm>
#include <cmath>

#include "host/containers/opc/cell_styles.h"
#include "host/containers/opc/shared_strings.h"
#include "host/contract/cell_error.h"
#include "host/contract/sheet_table.h"
#include "host/files/side_by_side.h"
#include "host/xlsb/record_types.h"
#include "host/xlsb/records.h"
#include "host/xlsb/sheet_part.h"

namespace host::xlsb {

namespace {

// Groups the plain, short and formula forms of each record type by the value they carry. Any type
// not listed, kCellBlank and kShortBlank among them, counts as Empty.
enum class Kind { Empty, Number, Text, SharedString, Boolean, Error };

Kind KindOf(uint8_t type) {
    switch (type) {
        case rt::kCellRk:
        case rt::kShortRk:
        case rt::kCellReal:
        case rt::kShortReal:
        case rt::kFmlaNum:
            return Kind::Number;
        case rt::kCellSt:
        case rt::kShortSt:
        case rt::kFmlaString:
        case rt::kCellRString:
            return Kind::Text;
        case rt::kCellIsst:
        case rt::kShortIsst:
            return Kind::SharedString;
        case rt::kCellBool:
        case rt::kShortBool:
        case rt::kFmlaBool:
            return Kind::Boolean;
        case rt::kCellError:
        case rt::kShortError:
        case rt::kFmlaError:
            return Kind::Error;
        default:
            return Kind::Empty;
    }
}

}  // namespace

// Binary search over m_cells, which is in sheet order, for the first cell at or after (row,
// column). The key puts the row above a 16-bit column, so it orders by row, then column: row 2,
// column 3 is 0x20003, which comes before row 3, column 1 at 0x30001.
size_t SheetPart::LowerBound(int32_t row, int32_t column) const {
    auto key = [](uint64_t r, uint64_t c) { return (r << 16) | c; };
    uint64_t wanted = key(static_cast<uint64_t>(row), static_cast<uint64_t>(column));
    auto at = std::partition_point(m_cells.begin(), m_cells.end(),
                                   [&](const CellEntry& entry) { return key(entry.row, entry.column) < wanted; });
    return static_cast<size_t>(at - m_cells.begin());
}

// A cell exists only if the entry LowerBound lands on has exactly this row and column.
std::optional<uint32_t> SheetPart::Find(int32_t row, int32_t column) const {
    size_t position = LowerBound(row, column);
    if (position < m_cells.size() && static_cast<int32_t>(m_cells[position].row) == row &&
        m_cells[position].column == column) {
        return static_cast<uint32_t>(position);
    }
    return std::nullopt;
}

std::optional<Rect> SheetPart::UsedRect() const {
    if (m_cells.empty()) {
        return std::nullopt;
    }
    // The rows come from the first and last entries, since the table is in sheet order. The
    // columns start crossed (kMaxColumns, 1), so the loop's min and max take them from the
    // entries.
    Rect used{static_cast<int32_t>(m_cells.front().row), kMaxColumns, static_cast<int32_t>(m_cells.back().row), 1};
    for (const CellEntry& entry : m_cells) {
        used.firstColumn = std::min<int32_t>(used.firstColumn, entry.column);
        used.lastColumn = std::max<int32_t>(used.lastColumn, entry.column);
    }
    return used;
}

std::string_view SheetPart::Payload(const CellEntry& entry) const {
    // The header was read, and its record found whole, when the part was: it is decoded again
    // without the checks.
    const auto* header = reinterpret_cast<const unsigned char*>(m_bytes.data()) + entry.record;
    // The type takes two bytes when the first has its high bit. The size is then decoded as
    // RecordCursor does, and the payload follows the header.
    size_t at = (header[0] & 0x80) ? 2 : 1;
    uint32_t size = 0;
    for (int shift = 0;; shift += 7) {
        uint8_t piece = header[at++];
        size |= static_cast<uint32_t>(piece & 0x7F) << shift;
        if (!(piece & 0x80)) {
            break;
        }
    }
    return std::string_view(m_bytes).substr(entry.record + at, size);
}

// A changed cell's bytes still hold its old record, so its number is read from m_numbers.
// Otherwise an RK value is decoded from four bytes, and any other number type is read as an
// eight-byte double, both at ValueOffset.
double SheetPart::NumberOf(uint32_t index) const {
    const CellEntry& entry = m_cells[index];
    if (entry.flags & kChanged) {
        return m_numbers[index];
    }
    std::string_view payload = Payload(entry);
    if (entry.type == rt::kCellRk || entry.type == rt::kShortRk) {
        return RkValue(Le32(payload, ValueOffset(entry)));
    }
    return LeDouble(payload, ValueOffset(entry));
}

// A shared string is a four-byte index into strings, and a rich string has a flags byte before its
// text. The other text records hold the XLWideString at ValueOffset.
std::string SheetPart::TextOf(uint32_t index, const SharedStrings& strings) const {
    const CellEntry& entry = m_cells[index];
    ByteReader reader(Payload(entry));
    reader.Skip(ValueOffset(entry));
    if (KindOf(entry.type) == Kind::SharedString) {
        return std::string(strings.At(reader.U32()));
    }
    if (entry.type == rt::kCellRString) {
        reader.U8();
    }
    return ReadWideString(reader);
}

// The formula flag is carried over whatever the kind. A boolean is stored as 1 or 0 from its value
// byte, and an error as the text of its code.
StoredValue SheetPart::Stored(uint32_t index, const SharedStrings& strings) const {
    const CellEntry& entry = m_cells[index];
    StoredValue value;
    value.formula = (entry.flags & kFormula) != 0;
    switch (KindOf(entry.type)) {
        case Kind::Empty:
            break;
        case Kind::Number:
            value.kind = StoredKind::Number;
            value.number = NumberOf(index);
            break;
        case Kind::Text:
        case Kind::SharedString:
            value.kind = StoredKind::Text;
            value.text = TextOf(index, strings);
            break;
        case Kind::Boolean:
            value.kind = StoredKind::Boolean;
            value.number = static_cast<uint8_t>(Payload(entry)[ValueOffset(entry)]) != 0 ? 1 : 0;
            break;
        case Kind::Error:
            value.kind = StoredKind::Error;
            value.text = CellErrorText(static_cast<uint8_t>(Payload(entry)[ValueOffset(entry)]));
            break;
    }
    return value;
}

std::string SheetPart::Text(uint32_t index, const SharedStrings& strings, const Styles& styles,
                            const NumberLocale& locale, bool date1904) const {
    const CellEntry& entry = m_cells[index];
    switch (KindOf(entry.type)) {
        case Kind::Empty:
            return {};
        case Kind::Number:
            return styles.FormatOf(entry.style).Format(NumberOf(index), locale, date1904);
        case Kind::Text:
        case Kind::SharedString:
            return styles.FormatOf(entry.style).FormatText(TextOf(index, strings));
        case Kind::Boolean:
        // Booleans and errors take no number format: they show TRUE, FALSE or the error text,
        // through Stored.
        case Kind::Error:
            break;
    }
    StoredValue stored = Stored(index, strings);
    return stored.kind == StoredKind::Boolean ? (stored.number != 0 ? "TRUE" : "FALSE") : stored.text;
}

bool SheetPart::ShowsPlainNumber(uint32_t index, const Styles& styles) const {
    const CellEntry& entry = m_cells[index];
    return KindOf(entry.type) == Kind::Number && styles.ShowsPlainNumber(entry.style, NumberOf(index));
}

std::optional<double> SheetPart::PlainNumber(uint32_t index, const Styles& styles) const {
    const CellEntry& entry = m_cells[index];
    // A formula cell gives none, even when its number shows plain.
    if (KindOf(entry.type) != Kind::Number || (entry.flags & kFormula)) {
        return std::nullopt;
    }
    double number = NumberOf(index);
    return styles.ShowsPlainNumber(entry.style, number) ? std::optional<double>(number) : std::nullopt;
}

void SheetPart::SetNumber(uint32_t index, double value) {
    CellEntry& entry = m_cells[index];
    CheckNotInBlock((entry.flags & (kInBlock | kBlockMaster)) != 0);
    if (entry.flags & kSharedMaster) {
        throw Failure(errors::kHostError, "You can't change the cell that holds a formula other cells share.");
    }
    // Cells changed on different threads share only these two flags, which only ever become true.
    if (entry.flags & kFormula) {
        RaiseSharedFlag(m_formulaReplaced);
    }
    // Here this sizes m_numbers only for a first change. Callers on several threads must have
    // called it before, so that none of them resizes the vector under another.
    ReadyForChanges();
    m_numbers[index] = value;
    entry.type = rt::kCellReal;
    // Only kAdded and kShort survive, so the formula and block flags go. kChanged sends NumberOf
    // to m_numbers.
    entry.flags = static_cast<uint8_t>((entry.flags & (kAdded | kShort)) | kChanged);
    RaiseSharedFlag(m_changed);
}

void SheetPart::ReadyForChanges() {
    // Sized once, while empty. After that AddNumber keeps it aligned with m_cells by inserting at
    // the same index.
    if (m_numbers.empty()) {
        m_numbers.resize(m_cells.size());
    }
}

void SheetPart::AddNumber(int32_t row, int32_t column, double value) {
    CheckRoomForNewCell(m_sheetDataBegin != 0, m_cells.size());
    // Value-initialised, so the new cell's begin, end and record are 0: it has no bytes in the
    // part.
    CellEntry entry{};
    entry.row = static_cast<uint32_t>(row);
    entry.column = static_cast<uint16_t>(column);
    entry.type = rt::kCellReal;
    entry.flags = kAdded | kChanged;
    const RowEntry* existing = RowOf(entry.row);
    // The style comes from the row's own style when the row has a custom format, else 0, together
    // with the column styles.
    entry.style = NewCellStyle(existing && existing->customFormat ? existing->style : 0, m_columns, entry.column);
    size_t position = LowerBound(row, column);
    // Runs before both inserts, so that m_numbers has a slot for each existing cell and the two
    // vectors stay aligned by index.
    ReadyForChanges();
    m_cells.insert(m_cells.begin() + static_cast<std::ptrdiff_t>(position), entry);
    m_numbers.insert(m_numbers.begin() + static_cast<std::ptrdiff_t>(position), value);
    m_changed = true;
    // Makes OffsetsKept false: an inserted record moves everything after it.
    m_added = true;
}

// Binary search over m_rows, which is in sheet order. The result is null when the row has no
// entry.
const SheetPart::RowEntry* SheetPart::RowOf(uint32_t row) const {
    auto at =
        std::partition_point(m_rows.begin(), m_rows.end(), [row](const RowEntry& entry) { return entry.row < row; });
    return at != m_rows.end() && at->row == row ? &*at : nullptr;
}

// Positions hold only when nothing was inserted and each changed cell's old records span exactly
// kRealRecordSize bytes. A changed RK cell spans 2 + 8 + 4 = 14 bytes, and its 18-byte replacement
// would move all that follows by 4.
bool SheetPart::OffsetsKept() const {
    if (m_added) {
        return false;
    }
    for (const CellEntry& entry : m_cells) {
        if ((entry.flags & kChanged) && entry.end - entry.begin != kRealRecordSize) {
            return false;
        }
    }
    return true;
}

}  // namespace host::xlsb
