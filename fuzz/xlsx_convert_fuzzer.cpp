// .xlsx workbooks through the round trip of convert_round_trip.h.
#include <cstdint>

#include "convert_round_trip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return fuzz::ConvertRoundTrip(data, size);
}
