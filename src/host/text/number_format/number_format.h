// Number formats: the text a spreadsheet application shows for a value under a format code.
// A format is parsed once and rendered many times; rendering allocates nothing but its result.
//
// What is shown follows the application (Excel, en-US):
// - "General" is the display of a cell of the standard width: up to 11 characters besides the sign,
//   scientific ("1.23457E+11", "1.2345E-05") when the number is too long or below 1E-04.
// - Custom codes have up to four sections (positive;negative;zero;text), or conditions ([<100]) that
//   choose among the first three; a single section signs negative numbers with "-", a negative
//   section shows the magnitude only. A number that rounds to zero shows no sign.
// - Digits are rounded half away from zero on the value's 15 significant decimal digits.
// - Colours and locale parts of tags are ignored; "[$€-407]" shows "€". "_x" shows one blank, "*x"
//   nothing (as the application's TEXT function does).
// - Dates before the calendar's start or after 9999-12-31 show as a row of '#' (the 1904 system shows
//   negative values as the magnitude with a sign). Names of months and days are English.
// - The locale gives the decimal and grouping separators of the output; nothing else of it is used.
// - A code that cannot be parsed shows numbers as "General" and text as it is; nothing throws.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "host/contract/number_locale.h"

namespace host::numfmt {

class NumberFormat {
public:
    // Never fails: a code that cannot be parsed renders like "General".
    static NumberFormat Parse(std::string_view code);
    static NumberFormat General() { return Parse("General"); }

    // The text shown for a number. date1904 selects the 1904 date system for date and time codes.
    std::string Format(double value, const NumberLocale& locale, bool date1904) const;
    // The text shown for a text value (the format's text section, "@" standing for the text). A
    // format without a text section shows text unchanged.
    std::string FormatText(std::string_view text) const;

    // Whether numbers show as a date or a time (the first section has date or time codes).
    bool IsDateTime() const;
    // Whether every finite number shows as a plain number: an optional "-", digits (grouped in
    // threes by the locale's separator, or not grouped), optionally the decimal separator and
    // digits, optionally an exponent ("E+05", "e-7"); never an empty text. True for General and
    // for codes of '0' and '#' placeholders (a '0' in the units place, no '#' right of a '0'), one
    // decimal point, grouping commas and an exponent; false wherever a condition, literal text, a
    // blank, percent, scaling, a fraction, a date or the text placeholder could show.
    bool ShowsPlainNumbers() const;

    // The code as parsed, for diagnostics.
    const std::string& Code() const { return m_code; }

private:
    std::string m_code;
    std::shared_ptr<const struct CompiledFormat> m_compiled;
};

// The code of a built-in format id (0 to 49, as an en-US application shows them); empty when the
// id has no built-in code.
std::string_view BuiltinFormatCode(int id);

}  // namespace host::numfmt
