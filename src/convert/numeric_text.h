// The numeric test on a cell's displayed text, and the reading of its number, under the user's
// regional settings. A text is a number when, after surrounding blanks, it is:
//   [currency] [sign | "("] [currency] digits [decimal digits] [exponent] [currency] [sign | ")"]
// with at most one sign, parentheses meaning negative, digit groups of exactly three after the
// first (1 to 3 digits), the exponent E or D with an optional sign, and the currency sign
// before or after; or "&H" and hexadecimal digits, or "&O" and octal digits (a whole number).
// Percent signs, fractions, dates and any other text are not numbers.
#pragma once

#include <optional>
#include <string_view>

#include "host/contract/number_locale.h"

namespace convert {

// The number the text shows, read in full; none when the text is not a number or its value lies
// outside the range of a double.
std::optional<double> ReadShownNumber(std::string_view text, const host::NumberLocale& locale);

// Plain numbers (host::Cell::ShowsPlainNumber) whose magnitude is zero or lies in this range are
// within the range of a double however their digits were rounded.
inline constexpr double kSmallestPlainMagnitude = 1e-290;
inline constexpr double kLargestPlainMagnitude = 1e290;

// Whether every plain number written with the locale's separators, of a magnitude in the range
// above, is read as a number: false for separators that the reading could take for a digit, sign,
// exponent, parenthesis, blank or currency sign.
bool ReadsPlainNumbers(const host::NumberLocale& locale);

}  // namespace convert
