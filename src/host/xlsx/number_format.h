// Number formats: the text a spreadsheet application shows for a value under a format code.
// A format is parsed once and rendered many times.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "host/number_locale.h"

namespace host::xlsx {

class NumberFormat {
public:
    // Never fails: a code that cannot be parsed renders like "General".
    static NumberFormat Parse(std::string_view code);
    static NumberFormat General() { return Parse("General"); }

    // The text shown for a number. date1904 selects the 1904 date system for date and time codes.
    std::string Format(double value, const NumberLocale& locale, bool date1904) const;
    // The text shown for a text value (the format's text section, "@" standing for the text).
    std::string FormatText(std::string_view text) const;

    // The code as parsed, for diagnostics.
    const std::string& Code() const { return m_code; }

private:
    std::string m_code;
    std::shared_ptr<const struct CompiledFormat> m_compiled;
};

// The code of a built-in format id (0 to 49, as an en-US application shows them); empty when the
// id has no built-in code.
std::string_view BuiltinFormatCode(int id);

}  // namespace host::xlsx
