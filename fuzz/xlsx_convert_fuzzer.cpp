// The converting round trip (convert_round_trip.h) on .xlsx packages.
#include "convert_round_trip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::ConvertRoundTrip(data, size);
    return 0;
}
