// The number-format renderer on arbitrary format codes and values.
// Input: a byte choosing the regional settings (fuzz_locales.h), a byte choosing the date system
// ('4' for 1904), a value in decimal text ending at the first line break, then the format code.
// Every code is rendered with that value and a fixed set of awkward ones.
//
// Beyond not crashing or throwing: a valid UTF-8 code shows valid UTF-8, and what "General" and the
// plain number codes show for a finite number passes the numeric test and reads back as about that
// number (a cell whose display the numeric test rejects would silently stay unconverted).
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "convert/numeric_text.h"
#include "fuzz_check.h"
#include "fuzz_locales.h"
#include "host/text/number_format/number_format.h"

namespace {

using host::numfmt::NumberFormat;

// clang-format off
const double kAwkwardValues[] = {
    0.0, -0.0, 1.0, -1.5, 0.1 + 0.2, 1234567.891, -0.00001234, 1e15, 9007199254740993.0, 1e-300,
    5e-324, 1.7976931348623157e308, -1.7976931348623157e308, 45000.75, -45000.75, 2958465.9999999,
    2958466.0, 60.0, 0.5, std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN(),
};
// clang-format on

// Codes under which every finite number is shown as a number.
const char* const kNumberCodes[] = {"General", "0", "0.00", "#,##0.00", "0.00E+00"};

void CheckReadsBack(double value, const host::NumberLocale& locale) {
    if (!std::isfinite(value)) {
        return;
    }
    for (const char* code : kNumberCodes) {
        std::string shown = NumberFormat::Parse(code).Format(value, locale, false);
        std::optional<double> read = convert::ReadShownNumber(shown, locale);
        fuzz::Require(read.has_value(), std::string(code) + " shows '" + shown + "', which passes the numeric test");
        if (std::string_view(code) == "General") {
            // General keeps at least five significant digits.
            double tolerance = std::abs(value) * 1e-4 + 1e-300;
            fuzz::Require(std::abs(*read - value) <= tolerance, "General shows '" + shown + "', about the number");
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) {
        return 0;
    }
    const host::NumberLocale& locale = fuzz::LocaleFor(data[0]);
    bool date1904 = data[1] == '4';
    std::string_view rest(reinterpret_cast<const char*>(data + 2), size - 2);
    std::string_view code = rest;
    double value = 0;
    bool hasValue = false;
    if (size_t end = rest.find('\n'); end != std::string_view::npos) {
        std::string_view text = rest.substr(0, end);
        auto [last, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        hasValue = error == std::errc();
        code = rest.substr(end + 1);
    }

    NumberFormat format = NumberFormat::Parse(code);
    bool checkUtf8 = fuzz::IsValidUtf8(code);
    auto render = [&](double number) {
        std::string shown = format.Format(number, locale, date1904);
        if (checkUtf8) {
            fuzz::Require(fuzz::IsValidUtf8(shown), "a valid UTF-8 code shows valid UTF-8, not '" + shown + "'");
        }
    };
    if (hasValue) {
        render(value);
        CheckReadsBack(value, locale);
    }
    for (double awkward : kAwkwardValues) {
        render(awkward);
    }
    std::string text = format.FormatText(code);
    if (checkUtf8) {
        fuzz::Require(fuzz::IsValidUtf8(text), "a valid UTF-8 code shows text as valid UTF-8");
    }
    format.IsDateTime();
    return 0;
}
