// The scrambling that keeps the recorded sample list under "Snapshot" from being read at a glance.
// It is not protection: the key is a constant of the program.
//
// A text is scrambled byte by byte over its UTF-8 bytes, each byte taken as a character code from
// 1 to 255, so that paths in any script come back exactly. Each scrambled code is stored as the
// Latin-1 character of that code, i.e. the stored text is the UTF-8 encoding of those characters.
#pragma once

#include <string>
#include <string_view>

namespace samples {

inline constexpr char kScrambleKey[] = "quellorn";

// Adds the codes of kScrambleKey to the text's bytes, the key repeating over the text; a sum above 255
// loses 255. Unscramble(Scramble(text)) == text for every text without NUL bytes.
std::string Scramble(std::string_view text);

// The inverse: subtracts the key's codes, adding 255 when the result is below 1. A stored text
// that is not such an encoding still unscrambles to something (a character above 255 counts as
// "?", a byte that is no valid UTF-8 as its own code); it just names no file.
std::string Unscramble(std::string_view stored);

}  // namespace samples
