// A worksheet part read twice, by the sheet scanner (inside sheetData, expat around it) and by
// expat alone: the same table, or the same refusal, every time.
#include <cstdint>
#include <string>

#include "host/xlsx/worksheet_reading.h"
#include "scanner_check.h"

namespace {

fuzz::ScannerCheck check("sheet", true);

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string xml(reinterpret_cast<const char*>(data), size);
    // Now and then few shared strings and styles, so that cells refer past their ends too.
    bool few = size % 4 == 0;
    host::xlsx::WorksheetPart::Context context{few ? 8u : 100000u, few ? 6u : 60000u, size % 2 == 1};
    bool scanned = false;
    uint64_t plainBefore = host::xlsx::ReadingCounts().plainCells;
    std::string scanner = host::xlsx::ReadAndDump(xml, context, host::xlsx::SheetReading::Scanner, &scanned);
    check.Compare(scanner, host::xlsx::ReadAndDump(xml, context, host::xlsx::SheetReading::Expat), scanned,
                  host::xlsx::ReadingCounts().plainCells - plainBefore);
    return 0;
}
