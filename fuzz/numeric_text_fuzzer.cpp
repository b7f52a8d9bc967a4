// The numeric test and reader on arbitrary text.
// Input: one byte choosing the regional settings (fuzz_locales.h), then the text.
// Beyond not crashing: a number read is finite, and a number written with bare digits at both ends
// reads as its negation with a minus sign before it and the same with the currency sign before it.
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

#include "convert/numeric_text.h"
#include "fuzz_check.h"
#include "fuzz_locales.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) {
        return 0;
    }
    const host::NumberLocale& locale = fuzz::LocaleFor(data[0]);
    std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    std::optional<double> read = convert::ReadShownNumber(text, locale);
    if (!read) {
        return 0;
    }
    fuzz::Require(std::isfinite(*read), "a number read is finite");
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    if (digit(text.front()) && (digit(text.back()) || text.back() == '.' || text.back() == ',')) {
        std::optional<double> negated = convert::ReadShownNumber("-" + std::string(text), locale);
        fuzz::Require(negated && *negated == -*read, "a minus sign before the digits negates the number");
        if (!locale.currency.empty()) {
            std::optional<double> priced = convert::ReadShownNumber(locale.currency + std::string(text), locale);
            fuzz::Require(priced && *priced == *read, "a currency sign before the digits keeps the number");
        }
    }
    return 0;
}
