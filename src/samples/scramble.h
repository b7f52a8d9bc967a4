// The scrambling that keeps the recorded sample list under "Snapshot" from being read at a glance.
// It is not protection: the key lies in the same settings file ("ScrambleKey").
//
// A text is scrambled byte by byte over its UTF-8 bytes, each byte taken as a character code from
// 1 to 255, so that paths in any script come back exactly. Each scrambled code is stored as the
// Latin-1 character of that code, i.e. the stored text is the UTF-8 encoding of those characters.
#pragma once

#include <string>
#include <string_view>

namespace samples {

// The key when the setting is missing or empty: the one every record so far was scrambled with.
inline constexpr char kDefaultScrambleKey[] = "quellorn";

// Adds the byte codes of key (not empty) to the text's bytes, the key repeating over the text; a
// sum above 255 loses 255. Unscramble(Scramble(text, key), key) == text for every text and key
// without NUL bytes.
std::string Scramble(std::string_view text, std::string_view key = kDefaultScrambleKey);

// The inverse: subtracts the key's codes, adding 255 when the result is below 1. A stored text
// that is not such an encoding still unscrambles to something (a character above 255 counts as
// "?", a byte that is no valid UTF-8 as its own code); it just names no file.
std::string Unscramble(std::string_view stored, std::string_view key = kDefaultScrambleKey);

}  // namespace samples
