#include "host/text/utf8.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string Le(const std::vector<uint16_t>& units) {
    std::string bytes;
    for (uint16_t unit : units) {
        bytes += static_cast<char>(unit & 0xFF);
        bytes += static_cast<char>(unit >> 8);
    }
    return bytes;
}

// The binary formats' UTF-16 names and strings: pairs joined, unpaired halves replaced, never
// read past the end.
TEST(Utf16, DecodesPairsAndReplacesUnpairedSurrogates) {
    struct Case {
        std::vector<uint16_t> units;
        std::string utf8;
    };
    const std::vector<Case> cases = {
        {{'A', 0xE9, 0x20AC}, "A\xC3\xA9\xE2\x82\xAC"},
        {{0xD83D, 0xDCCF}, "\xF0\x9F\x93\x8F"},          // one character in two units
        {{'x', 0xD83D}, "x\xEF\xBF\xBD"},                // high half at the end
        {{0xD83D, 'y'}, "\xEF\xBF\xBDy"},                // high half before a plain unit
        {{0xDCCF, 0xD83D}, "\xEF\xBF\xBD\xEF\xBF\xBD"},  // halves in the wrong order
    };
    for (const Case& c : cases) {
        EXPECT_EQ(host::Utf8FromUtf16Le(Le(c.units)), c.utf8);
    }
    EXPECT_EQ(host::Utf8FromUtf16Le(Le({'a', 'b'}) + "c"), "ab");  // an odd last byte is left out
}

}  // namespace
