#include "cli/environment_locale.h"

#include <clocale>
#include <cstring>

namespace cli {

host::NumberLocale NumberLocaleFromEnvironment() {
    const char* name = std::setlocale(LC_NUMERIC, nullptr);
    if (!name || std::strcmp(name, "C") == 0 || std::strcmp(name, "POSIX") == 0 || std::strncmp(name, "C.", 2) == 0) {
        return host::NumberLocale::EnUs();
    }
    const std::lconv* conventions = std::localeconv();
    host::NumberLocale locale;
    if (conventions->decimal_point && *conventions->decimal_point) {
        locale.decimal = conventions->decimal_point;
    }
    locale.group = conventions->thousands_sep ? conventions->thousands_sep : "";
    locale.currency = conventions->currency_symbol ? conventions->currency_symbol : "";
    return locale;
}

}  // namespace cli
