// A content.xml read twice, by the content scanner and by expat alone: the same table, or the same
// refusal, every time.
#include <cstdint>
#include <string>

#include "host/ods/content_reading.h"
#include "scanner_check.h"

namespace {

fuzz::ScannerCheck check("content");

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string xml(reinterpret_cast<const char*>(data), size);
    bool scanned = false;
    std::string scanner = host::ods::ReadAndDump(xml, host::ods::ContentReading::Scanner, &scanned);
    check.Compare(scanner, host::ods::ReadAndDump(xml, host::ods::ContentReading::Expat), scanned);
    return 0;
}
