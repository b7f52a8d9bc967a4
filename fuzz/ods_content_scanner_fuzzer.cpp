// A content.xml read twice, by the content scanner and by expat alone: the same table, or the same
// refusal, every time. At exit it says how many inputs the scanner read itself, so that a run where
// it always declines does not pass unseen.
#include <cstdint>
#include <cstdio>
#include <string>

#include "fuzz_check.h"
#include "host/ods/content_reading.h"

namespace {

struct Tally {
    uint64_t inputs = 0;
    uint64_t read = 0;  // not refused
    uint64_t scanned = 0;
    ~Tally() {
        std::fprintf(stderr, "content scanner: read %llu of %llu inputs itself (%llu of them are not refused)\n",
                     static_cast<unsigned long long>(scanned), static_cast<unsigned long long>(inputs),
                     static_cast<unsigned long long>(read));
    }
};

Tally tally;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string xml(reinterpret_cast<const char*>(data), size);
    bool scanned = false;
    std::string scanner = host::ods::ReadAndDump(xml, host::ods::ContentReading::Scanner, &scanned);
    std::string expat = host::ods::ReadAndDump(xml, host::ods::ContentReading::Expat);
    ++tally.inputs;
    tally.read += expat.rfind("refused", 0) == 0 ? 0 : 1;
    tally.scanned += scanned ? 1 : 0;
    if (scanner != expat) {
        std::fprintf(stderr, "scanner:\n%s\nexpat:\n%s\n", scanner.c_str(), expat.c_str());
    }
    fuzz::Require(scanner == expat, "the scanner reads content.xml as expat does");
    return 0;
}
