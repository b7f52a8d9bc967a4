// Directory entry names: UTF-16 in the file, UTF-8 for the program, and compared as the format
// compares them (case-insensitively, by the upper case of each code unit).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace host::cfb {

// An unpaired surrogate becomes U+FFFD.
std::string Utf8FromUtf16(std::u16string_view text);
// None for bytes that are no valid UTF-8.
std::optional<std::u16string> Utf16FromUtf8(std::string_view text);

// The code unit the format compares in place of unit: the simple upper case, for the scripts
// whose case pairs sit at a fixed distance (ASCII, Latin-1, Latin Extended-A, Greek, Cyrillic,
// fullwidth Latin); any other unit compares as itself.
char16_t UpperForCompare(char16_t unit);
bool SameName(std::u16string_view a, std::u16string_view b);

}  // namespace host::cfb
