// .ods workbooks through the round trip of convert_round_trip.h: content.xml's rows, cells and
// repeats, the data styles of styles.xml and content.xml, settings.xml. The mutator changes one
// part of the package at a time, so the XML readers see near-valid parts.
#include <cstdint>

#include "convert_round_trip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return fuzz::ConvertRoundTrip(data, size);
}
