// Converting a fuzzed .xls file: opened, every sheet converted, saved, opened again and compared
// (convert_check.h); the mutator (xls_mutator.cpp) changes one record of the workbook stream at a
// time, and now and then the raw bytes of the compound file.
#include <cstdint>

#include "convert_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return fuzz::ConvertSaveAndCompare(data, size);
}
