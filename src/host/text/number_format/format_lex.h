// The lexer of number format codes: characters into raw tokens, sections and their conditions,
// before any token knows its role. Internal to the format_*.cpp files.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/text/number_format/format_compiled.h"

namespace host::numfmt {

enum class RawKind : uint8_t {
    Literal,
    Placeholder,  // 0 # ?
    Digit,        // 1 to 9
    Point,
    Comma,
    Percent,
    Slash,
    Exponent,
    At,
    General,
    DateCode,  // c = y m d h s, count = run length
    AmPm,
    AP,
    Elapsed,  // c = h m s, count = letters
};

struct Raw {
    RawKind kind = RawKind::Literal;
    char c = 0;
    int count = 0;
    bool plus = false;
    std::string text;
};

struct RawSection {
    std::vector<Raw> tokens;
    Condition condition;
};

// False for a code that cannot be lexed (an open quote or bracket, a malformed condition).
bool LexFormat(std::string_view code, std::vector<RawSection>& sections);

// The text a token stands for where it has no meaning of its own.
std::string LiteralText(const Raw& raw);

}  // namespace host::numfmt
