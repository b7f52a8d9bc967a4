// Where two long texts (dumps of what two readers read) part: the first line that differs in
// each, or nothing when they are the same. A whole dump of a large part is too long to show.
#pragma once

#include <algorithm>
#include <string>

namespace testing_support {

inline std::string FirstDifference(const std::string& a, const std::string& b) {
    auto mismatch = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
    if (mismatch.first == a.end() && mismatch.second == b.end()) {
        return "";
    }
    auto lineOf = [](const std::string& text, std::string::const_iterator at) {
        size_t offset = static_cast<size_t>(at - text.begin());
        size_t begin = offset == 0 ? 0 : text.rfind('\n', offset - 1);
        begin = begin == std::string::npos || offset == 0 ? 0 : begin + 1;
        return text.substr(begin, text.find('\n', offset) - begin);
    };
    return lineOf(a, mismatch.first) + "\n  instead of\n" + lineOf(b, mismatch.second);
}

}  // namespace testing_support
