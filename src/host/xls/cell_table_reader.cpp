// Reading a sheet's cell table from its substream of the workbook stream: the cell records, the
// formulas with the records that belong to them, and the blocks of array formulas and data tables.
#include <algorithm>

#include "host/binary/little_endian.h"
#include "host/contract/cell_error.h"
#include "host/xls/biff_strings.h"
#include "host/xls/cell_records.h"
#include "host/xls/cell_table.h"
#include "host/xls/cell_table_flags.h"

namespace host::xls {

namespace {

// A FORMULA's 8-byte result ends in this value when the result is not a number; its first byte
// then tells the kind of result.
constexpr uint16_t kFormulaSpecial = 0xFFFF;

// The records that follow a FORMULA and belong to it: its shared formula, array or data table,
// and the STRING that holds a text result (with the CONTINUE records of a long one).
bool BelongsToFormula(uint16_t type) {
    return type == rt::kShrFmla || type == rt::kArray || type == rt::kTable || type == rt::kString;
}

}  // namespace

// m_orderStale is set only when the file's cells are out of order. Otherwise m_order stays empty
// and Sorted maps positions to themselves. MarkBlocks must run after this step because it searches
// the table through ForEach.
CellTable::CellTable(const Context& context, uint32_t bof)
    : m_stream(context.stream), m_biff(context.biff), m_defaultXf(context.defaultXf) {
    Read(context, bof);
    if (!std::is_sorted(m_cells.begin(), m_cells.end(), [](const XlsCell& a, const XlsCell& b) {
            return CellKey(a.row, a.column) < CellKey(b.row, b.column);
        })) {
        m_orderStale = true;
    }
    MarkBlocks();
}

uint32_t CellTable::RecordsEnd(const XlsCell& cell) const {
    // An added cell has no record of its own. Its end equals its insertion point, so a replacement
    // of [record, end) is a pure insertion.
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
        // A CONTINUE only extends the formula after its STRING; any other record ends the span.
        if (!BelongsToFormula(next->type) && !(afterString && next->type == rt::kContinue)) {
            break;
        }
        afterString = afterString || next->type == rt::kString;
        end = next->End();
    }
    return end;
}

void CellTable::Read(const Context& context, uint32_t bof) {
    // Room for as many cells as the substream's bytes can hold at 6 bytes a cell (a MULRK's), so
    // that the table never grows by copying itself; room never written costs no memory. Only a
    // sheet of long MULBLANK runs holds more.
    uint64_t bytes = context.substreamEnd > bof ? context.substreamEnd - bof : 0;
    m_cells.reserve(static_cast<size_t>(std::min<uint64_t>(bytes / 6 + 16, uint64_t{1} << 24)));
    RecordWalk walk(m_stream, bof);
    std::optional<Record> first = walk.Next();
    if (!first || first->type != rt::kBof) {
        throw BiffDamage("a sheet's substream does not begin with a BOF record");
    }
    // Records inside nested BOF/EOF pairs belong to embedded substreams and are skipped. The walk
    // ends at the EOF that brings the depth back to 0.
    int depth = 1;  // charts embedded in the sheet are substreams of their own inside it
    while (std::optional<Record> record = walk.Next()) {
        if (record->type == rt::kBof) {
            ++depth;
            continue;
        }
        if (record->type == rt::kEof) {
            if (--depth == 0) {
                // In a sheet without DIMENSIONS, cells added to an empty sheet go just before its
                // EOF.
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
        // Reads the row, column and cell format that every single-cell record begins with, and
        // rejects columns of 256 or more.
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
                // Cells added to an empty sheet go right after DIMENSIONS.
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
                // In BOOLERR, a nonzero second byte makes the first byte an error code, which is
                // kept as its text. Otherwise the first byte is the boolean.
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
                // The index is checked here so that Stored and Text can index the shared strings
                // directly.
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
                // A MULRK cell is a 2-byte format plus a 4-byte RK; a MULBLANK cell is just the
                // format. The body's 6 other bytes are the row, the first column and the trailing
                // last column. For example, a MULRK body of 24 bytes holds (24-6)/6 = 3 cells.
                size_t width = record->type == rt::kMulRk ? 6 : 2;
                uint16_t row = in.U16();
                uint16_t firstColumn = in.U16();
                if (record->body.size() < 6 + width) {
                    throw BiffDamage("a MULRK or MULBLANK record holds no cell");
                }
                size_t count = (record->body.size() - 6) / width;
                // For example, a first column of 254 with 3 cells would reach column 257, so the
                // record is rejected.
                if (firstColumn + count > static_cast<size_t>(MaxColumns())) {
                    throw BiffDamage("a cell lies outside the sheet's 256 columns");
                }
                for (size_t i = 0; i < count; ++i) {
                    XlsCell entry{};
                    entry.record = record->offset;
                    entry.row = row;
                    entry.column = static_cast<uint16_t>(firstColumn + i);
                    entry.xf = in.U16();
                    // Every cell of the record shares its offset and carries kMultiple. The writer
                    // then rebuilds the whole record once instead of replacing a single cell.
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

// ReadFormula reads the 8-byte result, which is a double unless its last two bytes mark a special
// result. In that case byte 0 chooses text (0), boolean (1) or error (2), and any other value is
// taken as empty text. Byte 2 holds the boolean or error code. A text result starts as an empty
// placeholder that the following STRING record fills.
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
    // This is the index the entry will have once pushed, so a block can name it as its master
    // before the push.
    uint32_t index = static_cast<uint32_t>(m_cells.size());
    // The records that belong to the formula follow it directly.
    while (true) {
        // The next record is peeked on a copy, so a record that does not belong to the formula is
        // left for the main loop. walk only advances when the record was taken.
        RecordWalk peek = walk;
        std::optional<Record> next = peek.Next();
        if (!next || !BelongsToFormula(next->type)) {
            break;
        }
        if (next->type == rt::kShrFmla) {
            entry.flags |= kSharedMaster;
        } else if (next->type == rt::kArray || next->type == rt::kTable) {
            // An ARRAY or TABLE range holds 16-bit rows and 8-bit columns, all 0-based.
            ByteReader range(next->body);
            Block block{};
            block.firstRow = range.U16();
            block.lastRow = range.U16();
            block.firstColumn = range.U8();
            block.lastColumn = range.U8();
            block.master = index;
            m_blocks.push_back(block);
        } else {
            // WithContinues gathers the STRING with its CONTINUE records and moves peek past them.
            // BIFF8 reads a rich string across the segments. Earlier versions read a byte string
            // from the STRING body alone. A STRING after a non-text result is passed over.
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

// MarkBlocks flags the master of each block of several cells. It also marks every other present
// cell in the block's range as kInBlock, which makes SetNumber refuse them.
void CellTable::MarkBlocks() {
    for (const Block& block : m_blocks) {
        if (block.firstRow == block.lastRow && block.firstColumn == block.lastColumn) {
            continue;  // a formula of one cell: replaced with its records like any other
        }
        m_cells[block.master].flags |= kBlockMaster;
        // The 0-based block range becomes the 1-based Rect that ForEach takes, as first row, first
        // column, last row, last column.
        Rect rect{block.firstRow + 1, block.firstColumn + 1, block.lastRow + 1, block.lastColumn + 1};
        ForEach(rect, [&](uint32_t index) {
            if (index != block.master) {
                m_cells[index].flags |= kInBlock;
            }
        });
    }
}

}  // namespace host::xls
