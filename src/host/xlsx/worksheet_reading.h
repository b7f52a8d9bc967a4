// How worksheet parts are read, for tests and fuzzers that hold the two readers side by side.
#pragma once

#include <cstdint>
#include <string>

#include "host/xlsx/worksheet_part.h"

namespace host::xlsx {

enum class SheetReading {
    Scanner,  // the sheet scanner inside sheetData where it can, else expat (the default)
    Expat,    // expat alone
};

// For the parts read from now on, on every thread.
void SetSheetReading(SheetReading reading);

// How many parts have been read since the program started, how many of them the scanner read, and
// how many of those it read while they were being inflated; and how many cells the scanner read
// whole, as plain cells (those of readings later thrown away too).
struct SheetReadingCounts {
    uint64_t parts = 0;
    uint64_t scanned = 0;
    uint64_t scannedInflating = 0;
    uint64_t plainCells = 0;
};
SheetReadingCounts ReadingCounts();

// Everything the reading put in the table, one line a row, cell and side entry, to compare.
std::string DumpParsed(const WorksheetPart& part);

// The table read from xml the given way (DumpParsed) or why the part was refused, to compare;
// scanned says whether the scanner read it.
std::string ReadAndDump(std::string xml, const WorksheetPart::Context& context, SheetReading reading,
                        bool* scanned = nullptr);

}  // namespace host::xlsx
