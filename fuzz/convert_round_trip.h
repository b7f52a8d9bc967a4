// Opening a fuzzed workbook, converting every sheet and saving it in place, then opening it again.
// Beyond not crashing: a save that fails leaves the file as it was; a saved workbook opens again
// with the same sheets, and every cell holds what the conversion left in it. Shared by the
// workbook fuzzers of every format, which differ in their seeds and dictionaries.
#pragma once

#include <cstddef>
#include <cstdint>

namespace fuzz {

// Always 0, as libFuzzer wants; a broken promise aborts through fuzz::Require.
int ConvertRoundTrip(const uint8_t* data, size_t size);

}  // namespace fuzz
