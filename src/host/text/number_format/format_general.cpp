// "General" as a cell of the standard column width shows it: at most 11 characters besides the sign,
// decimal while the number fits and is not tiny, otherwise scientific with a two-digit exponent.
#include <algorithm>
#include <cstdlib>

#include "host/text/number_format/format_compiled.h"
#include "host/text/number_format/format_decimal.h"

namespace host::numfmt {

namespace {

constexpr int kWidth = 11;
// Below 1E-04 the cell switches to scientific even where the decimal text would fit.
constexpr int kSmallestDecimalExponent = -4;

void AppendDigits(const Decimal& d, int from, int to, std::string& out) {
    for (int i = from; i < to; ++i) {
        out += d.SignificantDigit(i);
    }
}

void AppendScientific(const Decimal& value, const NumberLocale& locale, std::string& out) {
    // "1.23457E+11": the mantissa gets what the exponent leaves of the width.
    Decimal mantissa = value;
    mantissa.RoundToSignificant(6);
    int exponent = mantissa.IntegerDigits() - 1;
    if (std::abs(exponent) >= 100) {
        mantissa = value;
        mantissa.RoundToSignificant(5);
        exponent = mantissa.IntegerDigits() - 1;
    }
    out += mantissa.SignificantDigit(0);
    if (mantissa.SignificantCount() > 1) {
        out += locale.decimal;
        AppendDigits(mantissa, 1, mantissa.SignificantCount(), out);
    }
    out += exponent < 0 ? "E-" : "E+";
    int magnitude = std::abs(exponent);  // at most 324
    if (magnitude >= 100) {
        out += static_cast<char>('0' + magnitude / 100);
    }
    out += static_cast<char>('0' + magnitude / 10 % 10);
    out += static_cast<char>('0' + magnitude % 10);
}

}  // namespace

void AppendGeneral(double magnitude, const NumberLocale& locale, std::string& out) {
    Decimal value = Decimal::Of(magnitude);
    if (value.IsZero()) {
        out += '0';
        return;
    }
    int exponent = value.IntegerDigits() - 1;
    if (exponent < kSmallestDecimalExponent) {
        Decimal rounded = value;
        rounded.RoundToSignificant(6);
        if (rounded.IntegerDigits() - 1 < kSmallestDecimalExponent) {
            AppendScientific(value, locale, out);
            return;
        }
        exponent = kSmallestDecimalExponent;  // 0.0000999999 rounds up to 0.0001
    }
    int integerDigits = exponent >= 0 ? exponent + 1 : 1;
    if (integerDigits > kWidth) {
        AppendScientific(value, locale, out);
        return;
    }
    Decimal rounded = value;
    rounded.RoundToFraction(std::max(0, kWidth - integerDigits - 1));
    if (rounded.IntegerDigits() > kWidth) {
        AppendScientific(value, locale, out);
        return;
    }
    int whole = rounded.IntegerDigits();
    if (whole <= 0) {
        out += '0';
    } else {
        for (int i = 0; i < whole; ++i) {
            out += rounded.IntegerDigit(i);
        }
    }
    int places = rounded.FractionDigits();
    if (places > 0) {
        out += locale.decimal;
        for (int i = 0; i < places; ++i) {
            out += rounded.FractionDigit(i);
        }
    }
}

}  // namespace host::numfmt
