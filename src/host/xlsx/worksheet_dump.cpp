/*
 * Renders a parsed worksheet part as text, one line per record: the sheetData offsets, prefixes,
 * used range, columns, rows, cells, texts, extras, shared groups, followers and blocks.
 * ReadAndDump parses a document under a chosen reading mode and returns either that dump or the
 * refusal message. It always sets the mode back to the scanner afterwards.
 */
#include <algorithm>
#include <cstdio>
#include <new>
#include <stdexcept>
#include <vector>

#include "host/files/dump_text.h"
#include "host/xlsx/worksheet_part.h"
#include "host/xlsx/worksheet_reading.h"

namespace host::xlsx {

std::string DumpParsed(const WorksheetPart& part) {
    std::string out;
    DumpLine(out, "sheetData %u %u %u empty=%d formulas=%d\n", part.m_sheetDataBegin, part.m_sheetDataStartTagEnd,
             part.m_sheetDataEndTagBegin, part.m_sheetDataEmpty, part.m_hasFormulas);
    out += "prefix '" + part.m_prefix + "' root '" + part.m_rootPrefix + "'\n";
    std::optional<Rect> used = part.UsedRect();
    out += "used " + (used ? DumpRect(*used) : std::string("none")) + "\n";
    for (const auto& column : part.m_columns) {
        DumpLine(out, "col %u-%u s%u\n", column.first, column.last, column.style);
    }
    for (const auto& row : part.m_rows) {
        DumpLine(out, "row %u [%u %u %u] cells %u+%u s%u custom=%d empty=%d\n", row.row, row.begin, row.startTagEnd,
                 row.endTagBegin, row.firstCell, row.cellCount, row.style, row.customFormat, row.selfClosed);
    }
    for (const CellEntry& cell : part.m_cells) {
        DumpLine(out, "c %u,%u [%u +%u] s%u flags %x kind %d aux %u number %a\n", cell.row, cell.column, cell.start,
                 cell.length, cell.style, cell.flags, static_cast<int>(cell.kind), cell.aux, cell.number);
    }
    for (const std::string& text : part.m_texts) {
        out += "text '" + text + "'\n";
    }
    // Extras are listed in ascending cell index, whatever order the container gives.
    std::vector<uint32_t> extras;
    for (const auto& [index, unused] : part.m_extras) {
        extras.push_back(index);
    }
    std::sort(extras.begin(), extras.end());
    for (uint32_t index : extras) {
        const auto& entry = part.m_extras.at(index);
        DumpLine(out, "extras %u ", index);
        out += "'" + entry.prefix + "' '" + entry.attributes + "'\n";
    }
    for (const auto& [si, group] : part.m_groups) {
        DumpLine(out, "group %u master %u ", si, group.master);
        out += DumpRect(group.ref) + " '" + group.text + "'";
        for (const auto& [name, value] : group.attributes) {
            out += " " + name + "=" + value;
        }
        out += "\n";
    }
    for (const auto& follower : part.m_followers) {
        DumpLine(out, "follower %u si %u [%u %u]\n", follower.cell, follower.si, follower.formulaBegin,
                 follower.formulaEnd);
    }
    for (const auto& block : part.m_blocks) {
        DumpLine(out, "block %u ", block.master);
        out += DumpRect(block.ref) + "\n";
    }
    return out;
}

// The reading mode is set for the program as a whole. Comparing the scanned count before and after
// tells whether the scanner read this document. Out-of-memory is rethrown after the mode is
// restored; any other exception becomes a "refused:" line instead of a dump.
std::string ReadAndDump(std::string xml, const WorksheetPart::Context& context, SheetReading reading, bool* scanned) {
    SetSheetReading(reading);
    uint64_t before = ReadingCounts().scanned;
    std::string out;
    try {
        WorksheetPart part(std::move(xml), context);
        out = "read\n" + DumpParsed(part);
    } catch (const std::bad_alloc&) {
        SetSheetReading(SheetReading::Scanner);
        throw;
    } catch (const std::exception& refusal) {
        out = std::string("refused: ") + refusal.what();
    }
    SetSheetReading(SheetReading::Scanner);
    if (scanned) {
        *scanned = ReadingCounts().scanned != before;
    }
    return out;
}

}  // namespace host::xlsx
