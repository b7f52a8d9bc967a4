/*
 * Writes doubles in the shortest round-trip form of std::to_chars, bounded by
 * kLongestShortestText, so the string overload can use a stack buffer.
 */
#include "host/text/number_text.h"

#include <charconv>

namespace host {

std::string ShortestText(double value) {
    char buffer[kLongestShortestText];
    return std::string(buffer, ShortestText(value, buffer));
}

char* ShortestText(double value, char* buffer) {
    return std::to_chars(buffer, buffer + kLongestShortestText, value).ptr;
}

}  // namespace host
