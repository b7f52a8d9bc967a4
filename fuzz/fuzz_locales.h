// Regional settings the fuzzers try, picked by one input byte: the ones users have, and a few
// awkward ones (no grouping, a multi-character currency, a group sign that is a blank).
#pragma once

#include <cstdint>
#include <iterator>

#include "host/contract/number_locale.h"

namespace fuzz {

inline const host::NumberLocale kLocales[] = {
    host::NumberLocale::EnUs(),
    {",", ".", "\xE2\x82\xAC"},             // German
    {",", "\xE2\x80\xAF", "\xE2\x82\xAC"},  // French: narrow no-break space between groups
    {".", "'", "CHF"},                      // Swiss
    {",", " ", "kr"},                       // Swedish, with a plain blank as the group sign
    {".", "", ""},                          // no grouping, no currency
};

// The digits '0', '1', ... pick the table's entries in order, so that seed files stay text.
inline const host::NumberLocale& LocaleFor(uint8_t selector) {
    size_t index = selector >= '0' && selector <= '9' ? selector - '0' : selector;
    return kLocales[index % std::size(kLocales)];
}

}  // namespace fuzz
