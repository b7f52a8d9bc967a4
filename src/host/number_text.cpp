#include "host/number_text.h"

#include <charconv>

namespace host {

std::string ShortestText(double value) {
    char buffer[32];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

}  // namespace host
