// .xls workbooks through the round trip of convert_round_trip.h; the mutator (xls_mutator.cpp)
// changes one record of the workbook stream at a time, and now and then the raw bytes of the
// compound file.
#include <cstdint>

#include "convert_round_trip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return fuzz::ConvertRoundTrip(data, size);
}
