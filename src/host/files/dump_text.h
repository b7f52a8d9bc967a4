// Lines of the text dumps that tests and fuzzers compare when two readers of one part must agree.
#pragma once

#include <cstdio>
#include <string>

#include "host/contract/host.h"

namespace host {

// printf into a string, for the few numbers of a line.
template <typename... Args>
void DumpLine(std::string& out, const char* format, Args... args) {
    char line[320];
    std::snprintf(line, sizeof line, format, args...);
    out += line;
}

inline std::string DumpRect(const Rect& rect) {
    char text[64];
    std::snprintf(text, sizeof text, "%d,%d:%d,%d", rect.firstRow, rect.firstColumn, rect.lastRow, rect.lastColumn);
    return text;
}

}  // namespace host
