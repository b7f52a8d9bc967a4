// How content.xml is read, for tests and fuzzers that hold the two readers side by side.
#pragma once

#include <cstdint>
#include <string>

#include "host/ods/content_part.h"

namespace host::ods {

enum class ContentReading {
    Scanner,  // the content scanner where it can, else expat (the default)
    Expat,    // expat alone
};

// For the parts read from now on, on every thread.
void SetContentReading(ContentReading reading);

// How many parts have been read since the program started, how many of them the scanner read,
// and how many of those it read as they were inflated.
struct ContentReadingCounts {
    uint64_t parts = 0;
    uint64_t scanned = 0;
    uint64_t scannedInflating = 0;
};
ContentReadingCounts ContentCounts();

// Everything the reading put in the table, one line a table, row, cell and side entry, to compare.
std::string DumpParsed(const ContentPart& part);

// The table read from xml the given way (DumpParsed) or why the part was refused, to compare;
// scanned says whether the scanner read it.
std::string ReadAndDump(std::string xml, ContentReading reading, bool* scanned = nullptr);

}  // namespace host::ods
