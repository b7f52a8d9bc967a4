// What a fuzzer does when an input breaks a promise that is not a crash: says which, and aborts so
// that libFuzzer keeps the input.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "host/text/utf8.h"

namespace fuzz {

inline void Require(bool holds, const std::string& promise) {
    if (!holds) {
        std::fprintf(stderr, "broken promise: %s\n", promise.c_str());
        std::abort();
    }
}

using host::IsValidUtf8;

}  // namespace fuzz
