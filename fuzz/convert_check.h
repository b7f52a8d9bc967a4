// The round trip the workbook conversion fuzzers make of their input, whatever the file format.
#pragma once

#include <cstddef>
#include <cstdint>

namespace fuzz {

// Opens the bytes as a workbook file, converts every sheet, saves, opens the file again and
// compares every cell; fails through Require (fuzz_check.h) where a promise is broken.
int ConvertSaveAndCompare(const uint8_t* data, size_t size);

}  // namespace fuzz
