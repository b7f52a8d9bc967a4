// The round trip the converting fuzzers run on every input: open a fuzzed workbook, convert every
// sheet and save it in place, then open it again. Beyond not crashing: a save that fails leaves the
// file as it was; a saved workbook opens again with the same sheets, and every cell holds what the
// conversion left in it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace fuzz {

void ConvertRoundTrip(const uint8_t* data, size_t size);

}  // namespace fuzz
