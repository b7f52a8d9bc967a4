#include "filelist/collapse_backslashes.h"

namespace filelist {

namespace {

std::string CollapsePairs(std::string_view path, char separator) {
    std::string result;
    result.reserve(path.size());
    for (size_t i = 0; i < path.size(); ++i) {
        result += path[i];
        if (path[i] == separator && i + 1 < path.size() && path[i + 1] == separator) {
            ++i;
        }
    }
    return result;
}

}  // namespace

std::string CollapseBackslashes(std::string_view path, char separator) {
    if (path.empty() || path.front() != separator) {
        return CollapsePairs(path, separator);
    }
    size_t rest = 1;
    while (rest < path.size() && path[rest] == separator) {
        ++rest;
    }
    std::string prefix(separator == '\\' ? 2 : 1, separator);
    return prefix + CollapsePairs(path.substr(rest), separator);
}

}  // namespace filelist
