// Hand-written cases for what the corpus books leave out: General's edge cases, the locale's
// separators, both date systems, built-in ids, and codes that cannot be parsed.
#include "host/text/number_format/number_format.h"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>

#include "host/text/number_format/format_decimal.h"

namespace {

using host::NumberLocale;
using host::numfmt::BuiltinFormatCode;
using host::numfmt::NumberFormat;

// One expectation for Check: a format code, the number given to Format, and the exact string it
// must return.
struct Case {
    const char* code;
    double value;
    const char* expected;
};

// Parses each code afresh and formats it with the given locale and date system (en-US and the 1900
// system by default). EXPECT_EQ goes on after a mismatch, so one run reports every failing case
// with its code and value.
void Check(std::initializer_list<Case> cases, const NumberLocale& locale = NumberLocale::EnUs(),
           bool date1904 = false) {
    for (const Case& c : cases) {
        EXPECT_EQ(NumberFormat::Parse(c.code).Format(c.value, locale, date1904), c.expected)
            << "code '" << c.code << "', value " << c.value;
    }
}

struct TextCase {
    const char* code;
    const char* text;
    const char* expected;
};

// The text counterpart of Check: FormatText must turn each text into the expected string.
void CheckText(std::initializer_list<TextCase> cases) {
    for (const TextCase& c : cases) {
        EXPECT_EQ(NumberFormat::Parse(c.code).FormatText(c.text), c.expected) << "code '" << c.code << "'";
    }
}

// The separators come in order: the decimal separator, then the group separator, as the German and
// French expectations below show.
const NumberLocale kGerman{",", ".", "€"};
const NumberLocale kFrench{",", "\u202F", "€"};  // narrow no-break space between groups

// General fits eleven characters besides the minus and turns scientific otherwise. 12345678901 has
// eleven digits and stays whole, while 123456789012 has twelve and becomes 1.23457E+11.
// 99999999999.5 first rounds to twelve digits and so shows 1E+11. Trailing zeros are dropped, and
// -0.0 shows without a sign.
TEST(NumberFormat, GeneralFitsElevenCharactersBesidesTheSign) {
    Check({
        {"General", 0, "0"},
        {"General", -0.0, "0"},
        {"General", 1, "1"},
        {"General", -1.5, "-1.5"},
        {"General", 0.1 + 0.2, "0.3"},
        {"General", 1.0 / 3, "0.333333333"},
        {"General", -2.0 / 3, "-0.666666667"},
        {"General", 1234.5678901234, "1234.56789"},
        {"General", 1234567890.5, "1234567891"},
        {"General", 12345678901, "12345678901"},
        {"General", -12345678901, "-12345678901"},
        {"General", 99999999999.5, "1E+11"},
        {"General", 123456789012, "1.23457E+11"},
        {"General", 9007199254740992, "9.0072E+15"},  // 2^53
        {"General", 1e15, "1E+15"},
        {"General", 1.7e300, "1.7E+300"},
        {"General", 1.23456789e-100, "1.2346E-100"},
        {"General", 1.7976931348623157e308, "1.7977E+308"},
        {"General", 1e-300, "1E-300"},
        {"General", -1e-300, "-1E-300"},
        {"General", 5e-324, "4.9407E-324"},
    });
}

// The cut-off is 1E-04: 0.0001 stays plain and 0.00001 turns scientific. 0.0000999999999999 rounds
// up to 0.0001 before the choice is made, so it stays plain.
TEST(NumberFormat, GeneralTurnsScientificBelowOneTenThousandth) {
    Check({
        {"General", 0.0001, "0.0001"},
        {"General", 0.000123456789, "0.000123457"},
        {"General", 0.0000999999999999, "0.0001"},
        {"General", 0.00001, "1E-05"},
        {"General", 0.000012345, "1.2345E-05"},
        {"General", -0.0000123456789, "-1.23457E-05"},
    });
}

// NaN and infinity show #NUM! instead of digits. Text passes through General unchanged, and a
// default-constructed NumberFormat behaves as General.
TEST(NumberFormat, GeneralAndNonNumbers) {
    NumberFormat general = NumberFormat::General();
    EXPECT_EQ(general.Format(std::nan(""), NumberLocale::EnUs(), false), "#NUM!");
    EXPECT_EQ(general.Format(INFINITY, NumberLocale::EnUs(), false), "#NUM!");
    EXPECT_EQ(general.FormatText("hello"), "hello");
    EXPECT_EQ(NumberFormat().Format(2.5, NumberLocale::EnUs(), false), "2.5");  // default-constructed
}

// Rounding works on the value cut to 15 significant digits. 1.005, stored just below, becomes
// 1.00500000000000 and then rounds half away from zero to 1.01. A result that rounds to zero loses
// its minus, and digits past the fifteenth show as zeros.
TEST(NumberFormat, DigitPlaceholdersRoundOnFifteenDigits) {
    Check({
        {"0.00", 1.005, "1.01"},  // the double is 1.00499999999999989...
        {"0", 2.5, "3"},
        {"0", -2.5, "-3"},
        {"0.0", 0.05, "0.1"},
        {"0.0", -0.04, "0.0"},  // rounds to zero: no sign
        {"0.0", -0.05, "-0.1"},
        {"#", 0, ""},
        {"#.##", 0.5, ".5"},
        {"0.###", 1.5, "1.5"},
        {"0.0#", 2, "2.0"},
        {"000.00", -1.5, "-001.50"},
        {".00", 12.5, "12.50"},
        {"0", 1234567890123456789.0, "1234567890123460000"},
        {"#,##0", 1e20, "100,000,000,000,000,000,000"},
        {"000-00-0000", 123456789, "123-45-6789"},
        {"??.??", 1.5, " 1.5 "},
    });
}

// Each comma after the last digit placeholder divides by 1000 and each % multiplies by 100. With
// 0.0,, the value 1234567 becomes 1.234567 and shows 1.2; with 0.0%% the value 0.125 becomes 1250.
// Unused ? positions show as spaces, four of them on the left for 1234.5.
TEST(NumberFormat, GroupingScalingAndPercent) {
    Check({
        {"#,##0.00", 1234567.891, "1,234,567.89"},
        {"#,##0", -999.5, "-1,000"},
        {"#,##0,", 1234567, "1,235"},
        {"0.0,,", 1234567, "1.2"},
        {"#,##0,\"K\"", 1500, "2K"},
        {"0%", 0.125, "13%"},
        {"0.00%", 0.00035, "0.04%"},  // 0.035 in binary is a hair below
        {"0.0%%", 0.125, "1250.0%%"},
        {"?,???,??0.0?", 1234.5, "    1,234.5 "},
    });
}

// The exponent has at least as many digits as follow E, and E- omits the sign of a positive
// exponent. With ## before 0 the exponent is a multiple of three: 12345 becomes 12.345E+3 and
// shows 12.3E+3. 99990000000 rounds its mantissa up to 10.00, which carries into the exponent and
// gives 1.00E+11.
TEST(NumberFormat, Scientific) {
    Check({
        {"0.00E+00", 12345, "1.23E+04"},
        {"0.00E+00", 0.00012345, "1.23E-04"},
        {"0.00E+00", -12345, "-1.23E+04"},
        {"0.00E+00", 0, "0.00E+00"},
        {"0.00E+00", 99990000000, "1.00E+11"},
        {"0.00E-00", 12345, "1.23E04"},
        {"0.00e+00", 12345, "1.23e+04"},
        {"0E+0", 1e100, "1E+100"},
        {"##0.0E+0", 12345, "12.3E+3"},  // engineering: exponents in threes
        {"##0.0E+0", 0.5, "500.0E-3"},
        {"00.00E+00", 123, "01.23E+02"},
        {"00.00E+00", 12345, "01.23E+04"},
    });
}

// A ? denominator allows up to nine. 1.99 is nearest to 2, so the fraction part is blanked to four
// spaces. A fixed denominator is kept as given: 0.3 in eighths is 2.4 and shows 2/8. With ?/? and
// no integer part, 1.75 becomes the improper 7/4.
TEST(NumberFormat, Fractions) {
    Check({
        {"# ?/?", 1.5, "1 1/2"},
        {"# ?/?", -1.5, "-1 1/2"},
        {"# ?/?", 0.5, " 1/2"},
        {"# ?/?", 2, "2    "},
        {"# ?/?", 0, "0    "},
        {"# ?/?", 1.99, "2    "},
        {"# ?\?/??", 3.14159, "3 14/99"},
        {"# ?\?/??", 0.5, "  1/2 "},
        {"?/?", 1.75, "7/4"},
        {"# ?/8", 0.3, " 2/8"},  // a fixed denominator is not reduced
        {"# ?/100", 0.123, " 12/100"},
        {"#,##0 ?/?", 12345.5, "12,345 1/2"},
        {"0 0/0", 0.25, "0 1/4"},
        {"\"x\"# ?/?\"y\"", 2.25, "x2 1/4y"},
    });
}

// A section for negatives shows the absolute value, so any minus must come from its own literals.
// -0.0 takes the zero section, and an empty section shows nothing. A one-section code puts a minus
// even before literal text, and a second section that is a text section leaves negatives to the
// first section, with a minus.
TEST(NumberFormat, SectionsAndSigns) {
    Check({
        {"0;(0)", 5, "5"},
        {"0;(0)", -5, "(5)"},
        {"0;(0)", 0, "0"},
        {"0;(0);\"zero\"", 0, "zero"},
        {"0;(0);\"zero\"", -0.0, "zero"},
        {"0;-0;;@", 0, ""},
        {"0.00;;", -1, ""},
        {";;;", 5, ""},
        {"[Red]0.00;[Blue]-0.00", -1.5, "-1.50"},
        {"[Color10]#,##0;[Magenta](#,##0)", -1234, "(1,234)"},
        {"\"hi\"", -5, "-hi"},
        {"0;@", -3, "-3"},
        {"@", 2.5, "2.5"},
    });
}

// Conditions pick the section. When no section's condition holds, 15 shows as hashes, while a lone
// conditional section that fails sends -5 to General. A section picked by a condition that only
// negatives meet shows the absolute value, as -3 and -5 show.
TEST(NumberFormat, Conditions) {
    Check({
        {"[>=1000]#,##0,\"K\";0", 1500, "2K"},
        {"[>=1000]#,##0,\"K\";0", 999, "999"},
        {"[<10]0;[>20]0", 15, "########"},  // no section for it
        {"[>10]0\" big\"", 11, "11 big"},
        {"[>10]0\" big\"", -5, "-5"},  // falls to General
        {"[<0]\"neg \"0;\"other \"0", -5, "neg 5"},
        {"[<=-1]0;[>=1]0;\"small\"", -3, "3"},  // a section for negatives only shows no sign
        {"[<=-1]0;[>=1]0;\"small\"", 0.5, "small"},
        {"[=1]\"one\";[=2]\"two\";0", 2, "two"},
        {"[<>1]0;\"one\"", 1, "one"},
    });
}

// _ leaves a space as wide as the next character, and * fill shows nothing. Backslash and quotes
// make characters literal, and characters such as ( + ! = stand for themselves. A bracket starting
// with $ shows its text before the dash, so [$-409] shows nothing, and [DBNum1] leaves the digits
// as they are.
TEST(NumberFormat, LiteralsEscapesSpacingFillAndTags) {
    Check({
        {"\"$\"#,##0", 1234.5, "$1,235"},
        {"$#,##0.00", -1234.5, "-$1,234.50"},
        {"0_);(0)", 5, "5 "},
        {"0_);(0)", -5, "(5)"},
        {"0*-", 5, "5"},  // fill shows nothing, as TEXT() does
        {"0\\0", 5, "50"},
        {"\"#\"0", 5, "#5"},
        {"0 \"m\"\\²", 12, "12 m²"},
        {"[$€-407] #,##0.00", 1234.5, "€ 1,234.50"},
        {"#,##0 [$USD]", 1234.5, "1,235 USD"},
        {"[$-409]#,##0", 1234.5, "1,235"},
        {"[DBNum1]0", 12, "12"},
        {"+0;-0;=0", -2, "-2"},
        {"(0)", 7, "(7)"},
        {"0 !^&'~{}<>=", 1, "1 !^&'~{}<>="},
    });
}

// With kGerman the separators swap in grouped numbers, General, exponent mantissas, percents and
// fractional seconds. The fraction slash and date slashes stay as written.
TEST(NumberFormat, SeparatorsFollowTheLocale) {
    Check(
        {
            {"#,##0.00", 1234567.891, "1.234.567,89"},
            {"General", 0.5, "0,5"},
            {"General", 1.23456e-7, "1,23456E-07"},
            {"0.00E+00", 12345, "1,23E+04"},
            {"0.0%", 0.125, "12,5%"},
            {"h:mm:ss.00", 0.5000057870, "12:00:00,50"},
            {"# ?/?", 1.5, "1 1/2"},
            {"m/d/yyyy", 43831, "1/1/2020"},
        },
        kGerman);
    // The French group separator is a multi-byte UTF-8 character, and it replaces the comma even
    // among the ? padding.
    Check(
        {
            {"#,##0.00", 1234567.891, "1\u202F234\u202F567,89"},
            {"#,##0,\"k\"", 1234567, "1\u202F235k"},
            {"?,???,??0.0?", 1234.5, "    1\u202F234,5 "},
        },
        kFrench);
}

// In the 1900 system serial 0 shows as 1/0/1900, a Saturday. Serial 60 shows as 2/29/1900 and 61
// as 3/1/1900, and 2958465 is the last day, 12/31/9999. A time that rounds up to the next minute
// can carry into the next day, as 43831.99999999 does.
TEST(NumberFormat, Dates1900) {
    Check({
        {"m/d/yyyy", 0, "1/0/1900"},
        {"m/d/yyyy", 1, "1/1/1900"},
        {"m/d/yyyy", 59, "2/28/1900"},
        {"m/d/yyyy", 60, "2/29/1900"},  // the leap day that never was
        {"m/d/yyyy", 61, "3/1/1900"},
        {"m/d/yyyy", 43831, "1/1/2020"},
        {"m/d/yyyy", 2958465, "12/31/9999"},
        {"dddd", 0, "Saturday"},
        {"dddd", 1, "Sunday"},
        {"ddd", 60, "Wed"},
        {"dddd", 61, "Thursday"},
        {"yyyy-mm-dd", 45000.5, "2023-03-15"},
        {"yy", 43831, "20"},
        {"mmmmm mmm mmmm", 43831, "J Jan January"},
        {"d-mmm-yy", 43831, "1-Jan-20"},
        {"m/d/yyyy h:mm", 43831.75, "1/1/2020 18:00"},
        {"m/d/yyyy h:mm", 43831.99999999, "1/2/2020 0:00"},  // rounds to the next day
    });
}

// In the 1904 system serial 0 is 1/1/1904, a Friday, and each serial falls 1462 days later than in
// the 1900 system: 43831 is 1/2/2024. The last day, 12/31/9999, is 2958465 - 1462 = 2957003.
// Negative serials show as negative times instead of hashes.
TEST(NumberFormat, Dates1904) {
    Check(
        {
            {"m/d/yyyy", 0, "1/1/1904"},
            {"m/d/yyyy", 1, "1/2/1904"},
            {"dddd", 0, "Friday"},
            {"m/d/yyyy", 43831, "1/2/2024"},
            {"m/d/yyyy", 2957003, "12/31/9999"},
            {"m/d/yyyy", 2957004, "########"},
            {"h:mm", -0.5, "-12:00"},  // the 1904 system shows negative times
            {"[h]:mm", -1.25, "-30:00"},
        },
        NumberLocale::EnUs(), true);
}

// Seconds round to the precision shown. 0.99999 of a day is 86399.136 seconds and shows 23:59:59,
// while 0.999999 is 86399.9136, which rounds to a whole day and wraps to 0:00:00. mm means minutes
// only beside an hour or before seconds and means the month otherwise. Bracketed units count
// elapsed time, so 0.5 day is [mm] 720.
TEST(NumberFormat, TimesAndElapsedTime) {
    Check({
        {"h:mm AM/PM", 0, "12:00 AM"},
        {"h:mm AM/PM", 0.5, "12:00 PM"},
        {"hh:mm a/p", 0.75, "06:00 p"},
        {"h:mm:ss", 0.99999, "23:59:59"},
        {"h:mm:ss", 0.999999, "0:00:00"},
        {"h:mm:ss.000", 0.5 + 0.123 / 86400, "12:00:00.123"},
        {"h \"h\" m \"m\"", 0.5104166667, "12 h 15 m"},
        {"mm", 0.5104166667, "01"},  // a month: no hour or second beside it
        {"h mm", 0.5104166667, "12 15"},
        {"mm ss", 0.5104166667, "15 00"},
        {"[h]:mm:ss", 1.5, "36:00:00"},
        {"[mm]:ss", 0.5, "720:00"},
        {"[ss]", 0.5, "43200"},
        {"mm:ss.0", 0.1 / 86400, "00:00.1"},
    });
}

// In the 1900 system, negative serials and serials past 2958465 show as eight hashes, and so does
// a value that only rounding pushes past 12/31/9999.
TEST(NumberFormat, DatesOutsideTheCalendarShowHashes) {
    Check({
        {"m/d/yyyy", -1, "########"},
        {"h:mm", -0.5, "########"},
        {"m/d/yyyy", 2958466, "########"},
        {"mmmm d, yyyy", 2958465.9999999, "########"},  // rounds past 9999-12-31
    });
}

// Text goes to the fourth section, or to a section holding @ when there are fewer. A lone section
// of literal text replaces the text, and codes that have only numeric sections show the text
// unchanged.
TEST(NumberFormat, TextUsesTheTextSection) {
    CheckText({
        {"@", "hello", "hello"},
        {"\"x\"@", "hello", "xhello"},
        {"0;0;0;\"t:\"@", "hello", "t:hello"},
        {"0;@\" kg\"", "5", "5 kg"},
        {";;;", "hello", ""},
        {"\"hi\"", "hello", "hi"},  // a lone section of literal text
        {"0.00", "hello", "hello"},
        {"0;-0;0", "hello", "hello"},
        {"General", "hello", "hello"},
        {"[Red]@", "hello", "hello"},
        {"0;0;0;\"(\"General\")\"", "hello", "(hello)"},
    });
}

// Each of these codes fails to parse and falls back to General for both numbers and text. Code()
// still returns the code exactly as given, the empty one included.
TEST(NumberFormat, CodesThatCannotBeParsedShowGeneral) {
    for (const char* code :
         {"", "\"unterminated", "[Red", "0;0;0;@;0", "0 yyyy", "@ 0", "[<]0", "0;0;0;0", "General 0", "# ?/1?"}) {
        NumberFormat format = NumberFormat::Parse(code);
        EXPECT_EQ(format.Format(-1234.5, NumberLocale::EnUs(), false), "-1234.5") << "code '" << code << "'";
        EXPECT_EQ(format.FormatText("abc"), "abc") << "code '" << code << "'";
        EXPECT_EQ(format.Code(), code);
    }
}

// Ids 0 to 49 each have a code, and ids outside that range give an empty one. Each listed built-in
// is then parsed and formatted in en-US, and the comparison keeps the leading and trailing spaces
// in the expected strings.
TEST(NumberFormat, BuiltinFormats) {
    EXPECT_EQ(BuiltinFormatCode(0), "General");
    EXPECT_EQ(BuiltinFormatCode(14), "m/d/yyyy");
    EXPECT_EQ(BuiltinFormatCode(49), "@");
    EXPECT_EQ(BuiltinFormatCode(50), "");
    EXPECT_EQ(BuiltinFormatCode(-1), "");
    for (int id = 0; id <= 49; ++id) {
        EXPECT_FALSE(BuiltinFormatCode(id).empty()) << id;
    }
    struct BuiltinCase {
        int id;
        double value;
        const char* expected;
    };
    for (const BuiltinCase& c : std::initializer_list<BuiltinCase>{
             {1, 1234.5, "1235"},
             {3, 1234.5, "1,235"},
             {4, 1234.5, "1,234.50"},
             {5, -1234.5, "($1,235)"},
             {7, 1234.5, "$1,234.50 "},
             {9, 0.5, "50%"},
             {10, 0.5, "50.00%"},
             {11, 1234.5, "1.23E+03"},
             {12, 1.5, "1 1/2"},
             {13, 1.25, "1  1/4 "},
             {14, 43831, "1/1/2020"},
             {15, 43831, "1-Jan-20"},
             {16, 43831, "1-Jan"},
             {17, 43831, "Jan-20"},
             {18, 0.75, "6:00 PM"},
             {19, 0.75, "6:00:00 PM"},
             {20, 0.75, "18:00"},
             {21, 0.75, "18:00:00"},
             {22, 43831.75, "1/1/2020 18:00"},
             {23, 1234.5, "1234.5"},
             {30, 43831, "1/1/2020"},
             {37, -1234, "(1,234)"},
             {39, 1234, "1,234.00 "},
             {41, 1234, " 1,234 "},
             {42, -1234, " $(1,234)"},
             {43, 0, " -   "},
             {44, 1234.5, " $1,234.50 "},
             {45, 0.5 / 24, "30:00"},
             {46, 1.5, "36:00:00"},
             {47, 0.5 / 24, "30:00.0"},
             {48, 12345, "12.3E+3"},
             {49, 12, "12"},
         }) {
        NumberFormat format = NumberFormat::Parse(BuiltinFormatCode(c.id));
        EXPECT_EQ(format.Format(c.value, NumberLocale::EnUs(), false), c.expected) << "built-in " << c.id;
    }
    EXPECT_EQ(NumberFormat::Parse(BuiltinFormatCode(44)).FormatText("abc"), " abc ");
}

// IsDateTime is true for a date, an elapsed time, and a time code that has a locale tag and a text
// section. It is false for a digit code, General and a code that fails to parse.
TEST(NumberFormat, KnowsDateAndTimeFormats) {
    EXPECT_TRUE(NumberFormat::Parse("m/d/yyyy").IsDateTime());
    EXPECT_TRUE(NumberFormat::Parse("[h]:mm").IsDateTime());
    EXPECT_TRUE(NumberFormat::Parse("[$-409]h:mm AM/PM;@").IsDateTime());
    EXPECT_FALSE(NumberFormat::Parse("0.00").IsDateTime());
    EXPECT_FALSE(NumberFormat::General().IsDateTime());
    EXPECT_FALSE(NumberFormat::Parse("\"unterminated").IsDateTime());
}

// The fast path of the decimal digits agrees with correctly rounded 15 significant digits.
TEST(NumberFormatDecimal, FifteenDigitsAreCorrectlyRounded) {
    // The fixed seed gives the same 200000 values on every run.
    std::mt19937_64 random(20240613);
    std::uniform_real_distribution<double> exponent(-9, 16);
    for (int i = 0; i < 200000; ++i) {
        // Even steps draw a power of ten between 1E-09 and 1E+16. Odd steps put random mantissa
        // bits together with a binary exponent from -30 to 53.
        double value = i % 2 == 0 ? std::pow(10.0, exponent(random))
                                  : std::bit_cast<double>((random() & 0x000FFFFFFFFFFFFFull) |
                                                          (static_cast<uint64_t>(1023 - 30 + random() % 84) << 52));
        // Every third value is rounded to hundredths, which can give 0; the check below skips
        // that.
        if (i % 3 == 0) {
            value = std::round(value * 100) / 100;
        }
        if (!(value > 0)) {
            continue;
        }
        char text[40];
        // Scientific notation with precision 14 gives 15 significant digits, correctly rounded by
        // the standard library, and these serve as the reference: 1234.5 gives
        // 1.23450000000000e+03.
        auto end = std::to_chars(text, text + sizeof text, value, std::chars_format::scientific, 14).ptr;
        std::string expected;
        const char* p = text;
        for (; *p != 'e'; ++p) {
            if (*p != '.') {
                expected += *p;
            }
        }
        // Trailing zeros are removed, so the expected digits for 1234.5 are 12345.
        while (expected.back() == '0') {
            expected.pop_back();
        }
        int power = 0;
        // The sign of a positive exponent is skipped, because from_chars does not accept a plus
        // but does accept a minus.
        std::from_chars(p + (p[1] == '+' ? 2 : 1), end, power);

        host::numfmt::Decimal decimal = host::numfmt::Decimal::Of(value);
        std::string actual;
        for (int d = 0; d < decimal.SignificantCount(); ++d) {
            actual += decimal.SignificantDigit(d);
        }
        ASSERT_EQ(actual, expected) << value;
        // IntegerDigits is one more than the decimal exponent: 4 for 1234.5, and -2 for 0.005,
        // which is 5e-03.
        ASSERT_EQ(decimal.IntegerDigits(), power + 1) << value;
    }
}

}  // namespace
