// The number separators and currency sign of the user's locale (LC_NUMERIC, LC_MONETARY).
#pragma once

#include "host/contract/number_locale.h"

namespace cli {

// Call after setlocale(LC_ALL, ""). The C and POSIX locales, which name no grouping or currency,
// give the en-US separators that built-in number formats are written in.
host::NumberLocale NumberLocaleFromEnvironment();

}  // namespace cli
