#include "host/xls/cell_table.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "host/contract/cell_error.h"
#include "host/xls/biff_strings.h"
#include "host/binary/little_endian.h"
#include "host/xls/cell_records.h"

namespace host::xls {

namespace {

enum CellFlags : uint8_t {
    kFormula = 0x01,
    kInBlock = 0x02,       // a cell of an array formula or data table other than its first
    kBlockMaster = 0x04,   // the first cell of an array formula or data table of several cells
    kSharedMaster = 0x08,  // the formula that a shared formula's cells refer to
    kMultiple = 0x10,      // held by a MULRK or MULBLANK record with other cells
    kChanged = 0x20,
    kAdded = 0x40,
    kFitsRk = 0x80,  // a changed cell's number is written as an RK
};

constexpr uint16_t kFormulaSpecial = 0xFFFF;

// The records that follow a FORMULA and belong to it: its shared formula, array or data table,
// and the STRING that holds a text result (with the CONTINUE records of a long one).
bool BelongsToFormula(uint16_t type) {
    return type == rt::kShrFmla || type == rt::kArray || type == rt::kTable || type == rt::kString;
}

uint64_t Key(uint64_t row, uint64_t column) {
    return (row << 16) | column;
}

}  // namespace

CellTable::CellTable(const Context& context, uint32_t bof)
    : m_stream(context.stream), m_biff(context.biff), m_defaultXf(context.defaultXf) {
    Read(context, bof);
    if (!std::is_sorted(m_cells.begin(), m_cells.end(), [](const XlsCell& a, const XlsCell& b) {
            return Key(a.row, a.column) < Key(b.row, b.column);
        })) {
        m_orderStale = true;
    }
    MarkBlocks();
}

size_t CellTable::CountCells(uint32_t bof) const {
    RecordWalk walk(m_stream, bof);
    size_t cells = 0;
    int depth = 0;
    while (std::optional<Record> record = walk.Next()) {
        switch (record->type) {
            case rt::kBof:
                ++depth;
                break;
            case rt::kEof:
                if (--depth == 0) {
                    return cells;
                }
                break;
            case rt::kMulRk:
                cells += record->body.size() / 6;
                break;
            case rt::kMulBlank:
                cells += record->body.size() / 2;
                break;
            case rt::kNumber:
            case rt::kRk:
            case rt::kBlank:
            case rt::kBoolErr:
            case rt::kLabelSst:
            case rt::kLabel:
            case rt::kRString:
            case rt::kFormula:
                ++cells;
                break;
            default:
                break;
        }
    }
    return cells;
}

uint32_t CellTable::RecordsEnd(const XlsCell& cell) const {
    if (cell.flags & kAdded) {
        return cell.record;
    }
    // The records were walked when the table was read: they lie inside the stream.
    uint32_t end = cell.record + 4 + Le16(m_stream, cell.record + 2);
    if (Le16(m_stream, cell.record) != rt::kFormula) {
        return end;
    }
    RecordWalk walk(m_stream, end);
    bool afterString = false;
    while (std::optional<Record> next = walk.Next()) {
        if (!BelongsToFormula(next->type) && !(afterString && next->type == rt::kContinue)) {
            break;
        }
        afterString = afterString || next->type == rt::kString;
        end = next->End();
    }
    return end;
}

void CellTable::Read(const Context& context, uint32_t bof) {
    m_cells.reserve(CountCells(bof));
    RecordWalk walk(m_stream, bof);
    std::optional<Record> first = walk.Next();
    if (!first || first->type != rt::kBof) {
        throw BiffDamage("a sheet's substream does not begin with a BOF record");
    }
    int depth = 1;  // charts embedded in the sheet are substreams of their own inside it
    while (std::optional<Record> record = walk.Next()) {
        if (record->type == rt::kBof) {
            ++depth;
            continue;
        }
        if (record->type == rt::kEof) {
            if (--depth == 0) {
                if (m_dimensions == 0) {
                    m_cellsBegin = record->offset;
                }
                return;
            }
            continue;
        }
        if (depth > 1) {
            continue;
        }
        ByteReader in(record->body);
        auto cell = [&](CellKind kind) {
            XlsCell entry{};
            entry.record = record->offset;
            entry.row = in.U16();
            entry.column = in.U16();
            entry.xf = in.U16();
            entry.kind = kind;
            if (entry.column >= MaxColumns()) {
                throw BiffDamage("a cell lies outside the sheet's 256 columns");
            }
            return entry;
        };
        switch (record->type) {
            case rt::kDimensions:
                m_dimensions = record->offset;
                m_cellsBegin = record->End();
                break;
            case rt::kNumber: {
                XlsCell entry = cell(CellKind::Number);
                entry.number = in.F64();
                m_cells.push_back(entry);
                break;
            }
            case rt::kRk: {
                XlsCell entry = cell(CellKind::Number);
                entry.number = RkValue(in.U32());
                m_cells.push_back(entry);
                break;
            }
            case rt::kBlank:
                m_cells.push_back(cell(CellKind::Blank));
                break;
            case rt::kBoolErr: {
                XlsCell entry = cell(CellKind::Boolean);
                uint8_t value = in.U8();
                if (in.U8()) {
                    entry.kind = CellKind::Error;
                    entry.aux = static_cast<uint32_t>(m_texts.size());
                    m_texts.push_back(CellErrorText(value));
                } else {
                    entry.aux = value ? 1 : 0;
                }
                m_cells.push_back(entry);
                break;
            }
            case rt::kLabelSst: {
                XlsCell entry = cell(CellKind::SharedText);
                entry.aux = in.U32();
                if (entry.aux >= context.sharedStrings) {
                    throw BiffDamage("a cell refers to a shared string that does not exist");
                }
                m_cells.push_back(entry);
                break;
            }
            case rt::kLabel:
            case rt::kRString: {
                XlsCell entry = cell(CellKind::Text);
                entry.aux = static_cast<uint32_t>(m_texts.size());
                m_texts.push_back(ReadString(in, 2, m_biff, *context.codePage));
                m_cells.push_back(entry);
                break;
            }
            case rt::kMulRk:
            case rt::kMulBlank: {
                size_t width = record->type == rt::kMulRk ? 6 : 2;
                uint16_t row = in.U16();
                uint16_t firstColumn = in.U16();
                if (record->body.size() < 6 + width) {
                    throw BiffDamage("a MULRK or MULBLANK record holds no cell");
                }
                size_t count = (record->body.size() - 6) / width;
                if (firstColumn + count > static_cast<size_t>(MaxColumns())) {
                    throw BiffDamage("a cell lies outside the sheet's 256 columns");
                }
                for (size_t i = 0; i < count; ++i) {
                    XlsCell entry{};
                    entry.record = record->offset;
                    entry.row = row;
                    entry.column = static_cast<uint16_t>(firstColumn + i);
                    entry.xf = in.U16();
                    entry.flags = kMultiple;
                    if (width == 6) {
                        entry.kind = CellKind::Number;
                        entry.number = RkValue(in.U32());
                    } else {
                        entry.kind = CellKind::Blank;
                    }
                    m_cells.push_back(entry);
                }
                break;
            }
            case rt::kFormula:
                ReadFormula(*record, walk, context);
                break;
            default:
                break;
        }
    }
    throw BiffDamage("a sheet's substream has no EOF record");
}

void CellTable::ReadFormula(const Record& record, RecordWalk& walk, const Context& context) {
    ByteReader in(record.body);
    XlsCell entry{};
    entry.record = record.offset;
    entry.row = in.U16();
    entry.column = in.U16();
    entry.xf = in.U16();
    entry.flags = kFormula;
    if (entry.column >= MaxColumns()) {
        throw BiffDamage("a cell lies outside the sheet's 256 columns");
    }
    std::string_view value = in.Take(8);
    bool stringResult = false;
    if (Le16(value, 6) == kFormulaSpecial) {
        switch (static_cast<uint8_t>(value[0])) {
            case 0:
                stringResult = true;
                entry.kind = CellKind::Text;
                entry.aux = static_cast<uint32_t>(m_texts.size());
                m_texts.emplace_back();
                break;
            case 1:
                entry.kind = CellKind::Boolean;
                entry.aux = value[2] ? 1 : 0;
                break;
            case 2:
                entry.kind = CellKind::Error;
                entry.aux = static_cast<uint32_t>(m_texts.size());
                m_texts.push_back(CellErrorText(static_cast<uint8_t>(value[2])));
                break;
            default:  // an empty text
                entry.kind = CellKind::Text;
                entry.aux = static_cast<uint32_t>(m_texts.size());
                m_texts.emplace_back();
                break;
        }
    } else {
        entry.kind = CellKind::Number;
        entry.number = LeDouble(value, 0);
    }
    uint32_t index = static_cast<uint32_t>(m_cells.size());
    // The records that belong to the formula follow it directly.
    while (true) {
        RecordWalk peek = walk;
        std::optional<Record> next = peek.Next();
        if (!next || !BelongsToFormula(next->type)) {
            break;
        }
        if (next->type == rt::kShrFmla) {
            entry.flags |= kSharedMaster;
        } else if (next->type == rt::kArray || next->type == rt::kTable) {
            ByteReader range(next->body);
            Block block{};
            block.firstRow = range.U16();
            block.lastRow = range.U16();
            block.firstColumn = range.U8();
            block.lastColumn = range.U8();
            block.master = index;
            m_blocks.push_back(block);
        } else {
            std::vector<std::string_view> segments = WithContinues(*next, peek);
            if (stringResult && m_biff == Biff::V8) {
                m_texts[entry.aux] = ContinuedReader(std::move(segments)).ReadRichString();
            } else if (stringResult) {
                ByteReader text(next->body);
                m_texts[entry.aux] = ReadByteString(text, 2, *context.codePage);
            }
        }
        walk = peek;
    }
    m_cells.push_back(entry);
}

void CellTable::MarkBlocks() {
    for (const Block& block : m_blocks) {
        if (block.firstRow == block.lastRow && block.firstColumn == block.lastColumn) {
            continue;  // a formula of one cell: replaced with its records like any other
        }
        m_cells[block.master].flags |= kBlockMaster;
        Rect rect{block.firstRow + 1, block.firstColumn + 1, block.lastRow + 1, block.lastColumn + 1};
        ForEach(rect, [&](uint32_t index) {
            if (index != block.master) {
                m_cells[index].flags |= kInBlock;
            }
        });
    }
}

void CellTable::BuildOrder() const {
    m_order.resize(m_cells.size());
    for (uint32_t i = 0; i < m_order.size(); ++i) {
        m_order[i] = i;
    }
    std::stable_sort(m_order.begin(), m_order.end(), [this](uint32_t a, uint32_t b) {
        return Key(m_cells[a].row, m_cells[a].column) < Key(m_cells[b].row, m_cells[b].column);
    });
    m_orderStale = false;
}

size_t CellTable::LowerBound(uint32_t row, uint32_t column) const {
    if (m_orderStale) {
        BuildOrder();
    }
    uint64_t key = Key(row, column);
    size_t low = 0;
    size_t high = m_cells.size();
    while (low < high) {
        size_t middle = low + (high - low) / 2;
        const XlsCell& cell = m_cells[Sorted(middle)];
        if (Key(cell.row, cell.column) < key) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    return low;
}

std::optional<uint32_t> CellTable::Find(int32_t row, int32_t column) const {
    if (row < 1 || column < 1 || row > MaxRows(m_biff) || column > MaxColumns()) {
        return std::nullopt;
    }
    size_t position = LowerBound(static_cast<uint32_t>(row - 1), static_cast<uint32_t>(column - 1));
    if (position < m_cells.size()) {
        uint32_t index = Sorted(position);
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
    Rect used{kMaxRows, kMaxColumns, 0, 0};
    for (const XlsCell& cell : m_cells) {
        used.firstRow = std::min<int32_t>(used.firstRow, cell.row + 1);
        used.lastRow = std::max<int32_t>(used.lastRow, cell.row + 1);
        used.firstColumn = std::min<int32_t>(used.firstColumn, cell.column + 1);
        used.lastColumn = std::max<int32_t>(used.lastColumn, cell.column + 1);
    }
    return used;
}

void CellTable::ForEach(const Rect& rect, const std::function<void(uint32_t)>& visit) const {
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

StoredValue CellTable::Stored(uint32_t index, const std::vector<std::string>& strings) const {
    const XlsCell& cell = m_cells[index];
    StoredValue value;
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
            value.text = strings[cell.aux];
            break;
        case CellKind::Text:
            value.kind = StoredKind::Text;
            value.text = m_texts[cell.aux];
            break;
        case CellKind::Boolean:
            value.kind = StoredKind::Boolean;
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
            return formats.FormatOf(cell.xf).Format(cell.number, locale, date1904);
        case CellKind::SharedText:
            return formats.FormatOf(cell.xf).FormatText(strings[cell.aux]);
        case CellKind::Text:
            return formats.FormatOf(cell.xf).FormatText(m_texts[cell.aux]);
        case CellKind::Boolean:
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

void CellTable::SetNumber(uint32_t index, double value) {
    XlsCell& cell = m_cells[index];
    if (cell.flags & (kInBlock | kBlockMaster)) {
        throw Failure(errors::kHostError, "You can't change part of an array or data table.");
    }
    if (cell.flags & kSharedMaster) {
        throw Failure(errors::kHostError,
                      "You can't change this cell: other cells share its formula. Change those cells first.");
    }
    cell.kind = CellKind::Number;
    cell.number = value;
    cell.flags &= static_cast<uint8_t>(~kFormula);
    MarkChanged(cell);
}

void CellTable::MarkChanged(XlsCell& cell) {
    cell.flags = static_cast<uint8_t>(ExactRk(cell.number) ? cell.flags | kFitsRk : cell.flags & ~kFitsRk);
    if (!(cell.flags & kChanged)) {
        cell.flags |= kChanged;
        ++m_changedCells;
    }
}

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

void CellTable::AddNumber(int32_t row, int32_t column, double value) {
    XlsCell cell{};
    cell.row = static_cast<uint16_t>(row - 1);
    cell.column = static_cast<uint16_t>(column - 1);
    cell.record = InsertionPoint(cell.row, cell.column);
    cell.xf = m_defaultXf;
    cell.kind = CellKind::Number;
    cell.number = value;
    cell.flags = kAdded;
    MarkChanged(cell);
    m_cells.push_back(cell);
    m_orderStale = true;
}

uint32_t CellTable::Length(uint32_t index) const {
    return (m_cells[index].flags & kFitsRk) ? kRkLength : kNumberLength;
}

void CellTable::Append(uint32_t index, std::string& out) const {
    const XlsCell& cell = m_cells[index];
    AppendNumberCell(out, cell.row, cell.column, cell.xf, cell.number,
                     (cell.flags & kFitsRk) ? ExactRk(cell.number) : std::nullopt);
}

void CellTable::AppendEdits(StreamEdits& edits) const {
    // In file order, so that the edits need no sorting.
    std::vector<uint32_t> added;
    std::vector<std::pair<uint16_t, double>> changed;  // of one MULRK or MULBLANK
    for (uint32_t index = 0; index < m_cells.size(); ++index) {
        const XlsCell& cell = m_cells[index];
        if (!(cell.flags & kChanged)) {
            continue;
        }
        if (cell.flags & kAdded) {
            added.push_back(index);
        } else if (cell.flags & kMultiple) {
            changed.clear();
            uint32_t next = index;
            for (; next < m_cells.size() && m_cells[next].record == cell.record && (m_cells[next].flags & kMultiple);
                 ++next) {
                if (m_cells[next].flags & kChanged) {
                    changed.emplace_back(m_cells[next].column, m_cells[next].number);
                }
            }
            std::sort(changed.begin(), changed.end());
            uint16_t type = Le16(m_stream, cell.record);
            uint16_t length = Le16(m_stream, cell.record + 2);
            edits.Replace(cell.record, cell.record + 4 + length,
                          SplitMultiple(type, m_stream.substr(cell.record + 4, length), changed));
            index = next - 1;
        } else {
            edits.Replace(cell.record, RecordsEnd(cell), *this, index);
        }
    }
    if (added.empty()) {
        return;
    }
    std::sort(added.begin(), added.end(), [this](uint32_t a, uint32_t b) {
        return Key(m_cells[a].row, m_cells[a].column) < Key(m_cells[b].row, m_cells[b].column);
    });
    for (uint32_t index : added) {
        edits.Replace(m_cells[index].record, m_cells[index].record, *this, index);
    }
    if (m_dimensions != 0) {
        // The sheet's dimensions take in the new cells (readers size their tables by them).
        std::string body(m_stream.substr(m_dimensions + 4, Le16(m_stream, m_dimensions + 2)));
        size_t rowWidth = m_biff == Biff::V8 ? 4 : 2;
        if (body.size() >= 2 * rowWidth + 4) {
            uint64_t firstRow = rowWidth == 4 ? Le32(body, 0) : Le16(body, 0);
            uint64_t endRow = rowWidth == 4 ? Le32(body, 4) : Le16(body, 2);
            uint64_t firstColumn = Le16(body, 2 * rowWidth);
            uint64_t endColumn = Le16(body, 2 * rowWidth + 2);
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
                endRow = std::min<uint64_t>(endRow, 0xFFFF);
            }
            PutLe(body, 0, firstRow, rowWidth);
            PutLe(body, rowWidth, endRow, rowWidth);
            PutLe(body, 2 * rowWidth, firstColumn, 2);
            PutLe(body, 2 * rowWidth + 2, endColumn, 2);
            std::string record(m_stream.substr(m_dimensions, 4));
            record += body;
            edits.Replace(m_dimensions, m_dimensions + static_cast<uint32_t>(record.size()), record);
        }
    }
}

}  // namespace host::xls
