// Splitting a text at every occurrence of one character, keeping empty parts.
#pragma once

#include <string>
#include <vector>

namespace filelist {

// "a|b||" split at '|' gives "a", "b", "", "". An empty text gives one empty part.
inline std::vector<std::string> SplitText(const std::string& text, char separator) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (size_t at = text.find(separator); at != std::string::npos; at = text.find(separator, start)) {
        parts.push_back(text.substr(start, at - start));
        start = at + 1;
    }
    parts.push_back(text.substr(start));
    return parts;
}

}  // namespace filelist
