// Reading a worksheet part: one walk of its records into the table of cells, rows and formula
// blocks, with each cell's byte range kept for the writer. A large part is walked while it is
// inflated, a step at a time.
#include <algorithm>
#include <stdexcept>

#include "host/containers/zip/inflating_part.h"

#include "host/xlsb/record_types.h"
#include "host/xlsb/records.h"
#include "host/xlsb/sheet_part.h"

namespace host::xlsb {

namespace {

bool IsFormula(uint32_t type) {
    return type >= rt::kFmlaString && type <= rt::kFmlaError;
}

bool IsShort(uint32_t type) {
    return type >= rt::kShortBlank && type <= rt::kShortIsst;
}

bool IsCell(uint32_t type) {
    return (type >= rt::kCellBlank && type <= rt::kShortIsst) || type == rt::kCellRString;
}

std::string Where(uint32_t row, uint32_t column) {
    return ColumnLetters(static_cast<int32_t>(column)) + std::to_string(row);
}

}  // namespace

class SheetPart::Reader {
public:
    // bytes is the whole part; while source inflates it, only what source says is there is read.
    Reader(SheetPart& part, const Context& context, std::string_view bytes, InflatingPart* source, uint64_t step)
        : m_part(part),
          m_context(context),
          m_bytes(bytes),
          m_source(source),
          m_step(std::max<uint64_t>(step, 1)),
          m_ready(source ? 0 : bytes.size()) {}

    void Read() {
        if (m_bytes.size() >= UINT32_MAX) {
            throw RecordError("the sheet part is too large");
        }
        // The shortest cell takes 6 bytes: room reserved but never written costs no memory, and the
        // table never grows by copying itself.
        m_part.m_cells.reserve(std::min<size_t>(m_bytes.size() / 6 + 16, size_t{1} << 26));
        RecordCursor cursor(m_bytes);
        Record record;
        // Any other part read as a sheet would be a sheet of no cells, converted without a word.
        if (!Next(cursor, record) || record.type != rt::kBeginSheet) {
            throw RecordError("its part is no worksheet: it does not begin with a worksheet's first record");
        }
        while (Next(cursor, record)) {
            std::string_view payload = cursor.Payload(record);
            if (!m_inSheetData) {
                Outside(record, payload);
                continue;
            }
            if (IsCell(record.type)) {
                Cell(record, payload);
                continue;
            }
            switch (record.type) {
                case rt::kRowHdr:
                    Row(record, payload);
                    break;
                case rt::kCellMeta:
                case rt::kValueMeta:
                    if (!m_metaBegin) {
                        m_metaBegin = static_cast<uint32_t>(record.begin);
                    }
                    continue;
                case rt::kArrFmla:
                case rt::kShrFmla:
                case rt::kTable:
                    FormulaBlock(record, payload);
                    break;
                case rt::kEndSheetData:
                    m_part.m_sheetDataEnd = static_cast<uint32_t>(record.begin);
                    m_inSheetData = false;
                    break;
                default:
                    break;
            }
            m_metaBegin.reset();
        }
        if (m_inSheetData) {
            throw RecordError("the cell table does not end");
        }
    }

private:
    // The next record, once all of it is there. A part that is whole costs two comparisons.
    bool Next(RecordCursor& cursor, Record& record) {
        if (m_ready - cursor.Position() < RecordCursor::kLongestHeader && m_ready < m_bytes.size()) {
            Arrive(cursor.Position() + RecordCursor::kLongestHeader);
        }
        if (!cursor.Next(record)) {
            return false;
        }
        if (record.end > m_ready) {
            Arrive(record.end);
        }
        return true;
    }

    // Waits until the part is there up to end, and at least a step past what was there, up to a
    // multiple of the step. What came in beyond that waits for the next step, so that the reader
    // stops at the same places however fast the inflating goes.
    void Arrive(uint64_t end) {
        uint64_t wanted = std::max(end, m_ready + m_step);
        wanted = std::min<uint64_t>((wanted + m_step - 1) / m_step * m_step, m_bytes.size());
        m_ready = std::min(m_source->WaitFor(wanted), wanted);
        if (m_ready < wanted) {
            m_source->Take();  // throws why it does not inflate
            throw std::logic_error("the part stopped inflating without failing");
        }
    }

    void Outside(const Record& record, std::string_view payload) {
        switch (record.type) {
            case rt::kBeginSheetData:
                if (m_part.m_sheetDataBegin != 0) {
                    throw RecordError("the sheet has two cell tables");
                }
                m_inSheetData = true;
                m_part.m_sheetDataBegin = static_cast<uint32_t>(record.end);
                m_contentEnd = m_part.m_sheetDataBegin;
                break;
            case rt::kColInfo: {
                ByteReader reader(payload);
                uint32_t first = reader.U32();
                uint32_t last = reader.U32();
                reader.U32();  // width
                uint32_t style = reader.U32();
                if (style != 0 && style < m_context.styles && first <= last && last < kMaxColumns) {
                    m_part.m_columns.push_back({first + 1, last + 1, style});
                }
                break;
            }
            case rt::kWsFmtInfo:
                if (payload.size() >= 8) {
                    m_part.m_defaultRowHeight = static_cast<uint16_t>(static_cast<uint8_t>(payload[6]) |
                                                                      (static_cast<uint8_t>(payload[7]) << 8));
                }
                break;
            default:
                break;
        }
    }

    void Row(const Record& record, std::string_view payload) {
        ByteReader reader(payload);
        uint32_t row = reader.U32();
        uint32_t style = reader.U32();
        reader.U16();  // height
        reader.U8();
        uint8_t flags = reader.U8();
        if (row >= static_cast<uint32_t>(kMaxRows)) {
            throw RecordError("a row is numbered " + std::to_string(row + 1) + ", outside the sheet");
        }
        if (!m_part.m_rows.empty() && row < m_part.m_rows.back().row) {
            throw RecordError("the rows are out of order at row " + std::to_string(row + 1));
        }
        if (!m_part.m_rows.empty() && row + 1 == m_part.m_rows.back().row) {
            throw RecordError("row " + std::to_string(row + 1) + " appears twice");
        }
        RowEntry entry{row + 1,
                       m_contentEnd,
                       static_cast<uint32_t>(record.begin),
                       static_cast<uint32_t>(record.end),
                       style < m_context.styles ? style : 0,
                       (flags & 0x40) != 0};
        m_part.m_rows.push_back(entry);
        m_contentEnd = entry.headerEnd;
        m_lastColumn = 0;
    }

    void Cell(const Record& record, std::string_view payload) {
        if (m_part.m_rows.empty()) {
            throw RecordError("a cell lies outside any row");
        }
        uint32_t row = m_part.m_rows.back().row;
        ByteReader reader(payload);
        uint32_t column = 0;
        uint8_t flags = 0;
        if (IsShort(record.type)) {
            column = m_lastColumn + 1;
            flags |= kShort;
        } else {
            column = reader.U32() + 1;
        }
        uint32_t style = reader.U16();
        style |= static_cast<uint32_t>(reader.U8()) << 16;
        reader.U8();
        if (column > static_cast<uint32_t>(kMaxColumns)) {
            throw RecordError("row " + std::to_string(row) + " has a cell past the last column");
        }
        if (column <= m_lastColumn) {
            throw RecordError("the cells of row " + std::to_string(row) + " are out of order at " + Where(row, column));
        }
        if (style >= m_context.styles) {
            throw RecordError("the cell " + Where(row, column) + " refers to cell format " + std::to_string(style) +
                              ", which the workbook does not have");
        }
        CheckValue(record.type, reader, row, column);
        if (IsFormula(record.type)) {
            flags |= kFormula;
            m_part.m_hasFormulas = true;
        }
        if (m_part.m_cells.size() >= UINT32_MAX - 1) {
            throw RecordError("the sheet has too many cells");
        }
        uint32_t begin = m_metaBegin.value_or(static_cast<uint32_t>(record.begin));
        m_part.m_cells.push_back({begin, static_cast<uint32_t>(record.end), static_cast<uint32_t>(record.begin), row,
                                  style, static_cast<uint16_t>(column), static_cast<uint8_t>(record.type), flags});
        m_lastColumn = column;
        m_contentEnd = static_cast<uint32_t>(record.end);
        m_metaBegin.reset();
    }

    // Reads the value as the cell table will, so that a value that cannot be read is found now.
    void CheckValue(uint32_t type, ByteReader& reader, uint32_t row, uint32_t column) {
        switch (type) {
            case rt::kCellRk:
            case rt::kShortRk:
            case rt::kCellIsst:
            case rt::kShortIsst: {
                uint32_t value = reader.U32();
                if ((type == rt::kCellIsst || type == rt::kShortIsst) && value >= m_context.sharedStrings) {
                    throw RecordError("the text in cell " + Where(row, column) + " refers to shared string " +
                                      std::to_string(value) + ", past the end of the shared strings");
                }
                break;
            }
            case rt::kCellReal:
            case rt::kShortReal:
            case rt::kFmlaNum:
                reader.F64();
                break;
            case rt::kCellError:
            case rt::kShortError:
            case rt::kCellBool:
            case rt::kShortBool:
            case rt::kFmlaBool:
            case rt::kFmlaError:
                reader.U8();
                break;
            case rt::kCellSt:
            case rt::kShortSt:
            case rt::kFmlaString:
                ReadWideString(reader);
                break;
            case rt::kCellRString:
                reader.U8();
                ReadWideString(reader);
                break;
            default:
                break;
        }
    }

    // The record after the first cell of a shared formula, an array formula or a data table: the
    // block of cells it covers. It belongs to that cell.
    void FormulaBlock(const Record& record, std::string_view payload) {
        if (m_part.m_cells.empty() || m_part.m_cells.back().end != record.begin ||
            !(m_part.m_cells.back().flags & kFormula)) {
            throw RecordError("a formula's range at byte " + std::to_string(record.begin) + " follows no formula cell");
        }
        ByteReader reader(payload);
        uint32_t firstRow = reader.U32();
        uint32_t lastRow = reader.U32();
        uint32_t firstColumn = reader.U32();
        uint32_t lastColumn = reader.U32();
        if (firstRow > lastRow || firstColumn > lastColumn || lastRow >= static_cast<uint32_t>(kMaxRows) ||
            lastColumn >= static_cast<uint32_t>(kMaxColumns)) {
            throw RecordError("a formula covers a range outside the sheet");
        }
        CellEntry& master = m_part.m_cells.back();
        master.end = static_cast<uint32_t>(record.end);
        m_contentEnd = master.end;
        Rect ref{static_cast<int32_t>(firstRow + 1), static_cast<int32_t>(firstColumn + 1),
                 static_cast<int32_t>(lastRow + 1), static_cast<int32_t>(lastColumn + 1)};
        if (ref.firstRow != ref.lastRow || ref.firstColumn != ref.lastColumn) {
            m_part.m_blocks.push_back(
                {ref, static_cast<uint32_t>(m_part.m_cells.size() - 1), record.type == rt::kShrFmla});
        }
    }

    SheetPart& m_part;
    const Context& m_context;
    std::string_view m_bytes;
    InflatingPart* m_source;
    uint64_t m_step;
    uint64_t m_ready;  // how much of m_bytes is there
    bool m_inSheetData = false;
    uint32_t m_lastColumn = 0;
    uint32_t m_contentEnd = 0;
    std::optional<uint32_t> m_metaBegin;
};

SheetPart::SheetPart(std::string bytes, const Context& context) : m_bytes(std::move(bytes)) {
    Reader(*this, context, m_bytes, nullptr, 0).Read();
    MarkBlocks();
}

SheetPart::SheetPart(InflatingPart& source, const Context& context, uint64_t step) {
    try {
        Reader(*this, context, source.Bytes(), &source, step).Read();
    } catch (const Damage&) {
        // Records found wrong may be the inflating's garbage: as when the part is read whole, a
        // part that does not inflate is refused for that.
        source.Take();
        throw;
    }
    m_bytes = source.Take();
    MarkBlocks();
}

void SheetPart::MarkBlocks() {
    for (const Block& block : m_blocks) {
        if (block.shared) {
            m_cells[block.master].flags |= kSharedMaster;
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

bool PartHoldsFormulas(std::string_view bytes) {
    RecordCursor cursor(bytes);
    Record record;
    while (cursor.Next(record)) {
        if (IsFormula(record.type)) {
            return true;
        }
    }
    return false;
}

}  // namespace host::xlsb
