// How file and folder names are read as text: characters decoded from UTF-8 (a byte that does not
// decode stands for itself, so no name is lost), case-insensitive wildcard matching and the order
// in which names are listed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace filelist {

// Code points above Unicode's range stand for bytes that do not decode: kUndecodable + byte.
inline constexpr char32_t kUndecodable = 0x110000;

// The character that starts at position, which is moved past it.
char32_t NextCharacter(std::string_view text, size_t& position);
// Characters, not bytes; each undecodable byte counts as one.
size_t CharacterCount(std::string_view text);

// The platform's wildcard matching: '*' any run of characters, '?' exactly one, case-insensitive.
// A pattern that ends in ".*" also matches names without that dot, so "*.*" matches every name.
bool MatchesWildcard(std::string_view name, std::string_view pattern);

// Listing order: characters compared in upper case (the order NTFS keeps its folders in), ties
// broken by bytes so that the order is total.
bool NameOrderLess(std::string_view left, std::string_view right);
// A text whose byte order is the listing order of names, ties aside: for sorting many names.
std::string NameOrderKey(std::string_view name);

}  // namespace filelist
