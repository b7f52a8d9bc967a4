// Converting a fuzzed .xlsx package: opened, every sheet converted, saved, opened again and
// compared (convert_check.h); the zip mutator changes one part of the package at a time.
#include <cstdint>

#include "convert_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return fuzz::ConvertSaveAndCompare(data, size);
}
