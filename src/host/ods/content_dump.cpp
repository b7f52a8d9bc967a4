// The table a reading of content.xml made, as text, for the tests and the fuzzer that compare the
// content scanner with expat.
#include <cstdio>
#include <new>
#include <stdexcept>

#include "host/files/dump_text.h"
#include "host/ods/content_part.h"
#include "host/ods/content_reading.h"

namespace host::ods {

std::string DumpParsed(const ContentPart& part) {
    std::string out;
    out += "null date '" + part.m_nullDate + "'";
    // Booleans print through %d as 0 or 1.
    DumpLine(out, " formulas=%d\n", part.m_hasFormulas);
    for (const ContentPart::Binding& binding : part.m_bindings) {
        out += "xmlns '" + binding.prefix + "' '" + binding.uri + "'" + (binding.nested ? " nested\n" : "\n");
    }
    for (size_t i = 0; i < part.m_styleNames.size(); ++i) {
        DumpLine(out, "style %zu ", i);
        out += "'" + part.m_styleNames[i] + "'\n";
    }
    for (size_t t = 0; t < part.m_tables.size(); ++t) {
        const TableEntry& table = part.m_tables[t];
        out += "table '" + table.name + "' '" + table.styleName + "'";
        DumpLine(out, " rows %u+%u append %u next %llu", table.firstRow, table.rowCount, table.appendAt,
                 static_cast<unsigned long long>(table.nextRow));
        // A table with no used range prints "none".
        std::optional<Rect> used = part.UsedRect(t);
        out += " used " + (used ? DumpRect(*used) : std::string("none")) + (table.repeatedValues ? " repeated" : "") +
               "\n";
        for (const TableEntry::ColumnStyle& column : table.columns) {
            DumpLine(out, "column %u-%u s%u\n", column.first, column.last, column.style);
        }
        for (const Rect& matrix : table.matrices) {
            out += "matrix " + DumpRect(matrix) + "\n";
        }
    }
    for (const RowRun& row : part.m_rows) {
        DumpLine(out, "row %u x%u [%u +%u tag %u] cells %u+%u s%u present=%d\n", row.row, row.rows, row.start,
                 row.length, row.tagLength, row.firstCell, row.cellCount, row.defaultStyle, row.present);
    }
    for (const CellRun& cell : part.m_cells) {
        // %a prints the number as a hexadecimal float, so two readings compare bit for bit, not
        // rounded.
        DumpLine(out, "cell r%u c%u x%u [%u +%u tag %u text %u-%u] s%u type %d flags %x text %u number %a\n", cell.row,
                 cell.column, cell.columns, cell.start, cell.length, cell.tagLength, cell.textBegin, cell.textEnd,
                 cell.style, static_cast<int>(cell.type), cell.flags, cell.text, cell.number);
    }
    for (const std::string& text : part.m_texts) {
        out += "text '" + text + "'\n";
    }
    return out;
}

// Reads xml with the given reading mode and returns the dump, or "refused: " with the exception's
// text. It sets the mode globally and puts it back to Scanner on every path.
std::string ReadAndDump(std::string xml, ContentReading reading, bool* scanned) {
    SetContentReading(reading);
    // Snapshot of the scanner's counter, so that a change in it shows this reading used the
    // scanner.
    uint64_t before = ContentCounts().scanned;
    std::string out;
    try {
        ContentPart part(std::move(xml));
        out = "read\n" + DumpParsed(part);
    } catch (const std::bad_alloc&) {
        SetContentReading(ContentReading::Scanner);
        throw;
    } catch (const std::exception& refusal) {
        out = std::string("refused: ") + refusal.what();
    }
    SetContentReading(ContentReading::Scanner);
    // scanned may be null when the caller does not ask whether the scanner read the part.
    if (scanned) {
        *scanned = ContentCounts().scanned != before;
    }
    return out;
}

}  // namespace host::ods
