// The separators and currency sign that the user's regional settings give to numbers, as UTF-8
// texts. Both the displayed text of a cell and the test whether a text is a number follow them.
#pragma once

#include <string>

namespace host {

struct NumberLocale {
    std::string decimal = ".";
    std::string group = ",";
    std::string currency = "$";

    static NumberLocale EnUs() { return {}; }

    // Whether numbers are written alike under both: asked for every cell converted, so it calls
    // no library for separators of a byte or two.
    bool SameSeparators(const NumberLocale& other) const {
        return Same(decimal, other.decimal) && Same(group, other.group);
    }

private:
    static bool Same(const std::string& a, const std::string& b) {
        if (a.size() != b.size()) {
            return false;
        }
        for (size_t i = 0; i < a.size(); ++i) {
            if (a[i] != b[i]) {
                return false;
            }
        }
        return true;
    }
};

}  // namespace host
