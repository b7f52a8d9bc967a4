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
};

}  // namespace host
