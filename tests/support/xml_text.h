// Text put into the XML that the tests' workbook writers make: safe in element content and in an
// attribute value in double quotes.
#pragma once

#include <string>

namespace testing_support {

inline std::string XmlEscaped(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '&') {
            out += "&amp;";
        } else if (c == '<') {
            out += "&lt;";
        } else if (c == '"') {
            out += "&quot;";
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace testing_support
