// Numbers as text, independent of the locale: the shortest text that reads back as the same double.
#pragma once

#include <cstddef>
#include <string>

namespace host {

// The longest text ShortestText writes ("-2.2250738585072014e-308").
inline constexpr size_t kLongestShortestText = 24;

// "25.4", "-0.5", "1e+300": the spelling of std::to_chars; never a decimal comma.
std::string ShortestText(double value);
// The same written at buffer, which has room for kLongestShortestText characters; returns its end.
char* ShortestText(double value, char* buffer);

}  // namespace host
