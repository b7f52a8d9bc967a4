// The conversion's shortcut for numbers whose format shows only plain numbers: it must convert
// exactly the cells that the numeric test on their displayed text would.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "convert/catalogue.h"
#include "convert/numeric_text.h"
#include "convert/range_conversion.h"
#include "host/file_host/file_host.h"
#include "host/text/number_format/number_format.h"
#include "host/xlsx/xlsx_book_writer.h"
#include "support/temp_folder.h"
#include "support/test_files.h"

namespace {

using host::NumberLocale;
using host::numfmt::NumberFormat;

const NumberLocale kEnUs = NumberLocale::EnUs();
const NumberLocale kGerman{",", ".", "€"};
const NumberLocale kFrench{",", "\u202F", "€"};
const NumberLocale kSwiss{".", "'", "CHF"};
const NumberLocale kUngrouped{".", "", ""};
const NumberLocale kSameSeparators{".", ".", "$"};  // the reading cannot tell a group from a decimal

// An optional "-", digits grouped in threes by the locale's separator (or not grouped), optionally
// the decimal separator and digits, optionally an exponent.
std::regex PlainNumberPattern(const NumberLocale& locale) {
    auto literal = [](const std::string& text) {
        std::string out;
        for (char c : text) {
            out +=
                std::string("\\^$.|?*+()[]{}").find(c) != std::string::npos ? std::string("\\") + c : std::string(1, c);
        }
        return out;
    };
    std::string integer = "[0-9]+";
    if (!locale.group.empty()) {
        integer = "([0-9]{1,3}(" + literal(locale.group) + "[0-9]{3})*|[0-9]+)";
    }
    return std::regex("-?" + integer + "(" + literal(locale.decimal) + "[0-9]*)?([Ee][+-]?[0-9]+)?");
}

std::vector<double> Values() {
    std::vector<double> values = {0,       -0.0,    1,         -1,       0.5,           -0.5,         0.004,   -0.004,
                                  0.0049,  0.005,   0.995,     9.995,    99.5,          999.5,        1000,    -1000,
                                  1234.5,  -1234.5, 999999.5,  1e6,      123456789,     1e15,         1e16,    1.5e21,
                                  -2e22,   1e-5,    -1e-5,     1.23e-10, 1e100,         -1e100,       1e200,   1e-200,
                                  1e290,   -1e290,  1e-290,    9.99e289, 1e300,         1e-300,       DBL_MAX, -DBL_MAX,
                                  DBL_MIN, 5e-324,  0.1 + 0.2, 2.0 / 3,  12345678901.5, 99999999999.5};
    std::mt19937_64 random(42);
    std::uniform_real_distribution<double> mantissa(-10, 10);
    std::uniform_int_distribution<int> exponent(-30, 30);
    for (int i = 0; i < 400; ++i) {
        values.push_back(mantissa(random) * std::pow(10.0, exponent(random)));
    }
    return values;
}

bool InPlainRange(double value) {
    double magnitude = std::fabs(value);
    return magnitude == 0 ||
           (magnitude >= convert::kSmallestPlainMagnitude && magnitude <= convert::kLargestPlainMagnitude);
}

TEST(PlainNumbers, WhichCodesShowOnlyPlainNumbers) {
    struct Case {
        const char* code;
        bool plain;
    };
    for (const Case& c : {
             Case{"General", true},
             {"0", true},
             {"0.00", true},
             {"#,##0", true},
             {"#,##0.00", true},
             {"#,##0.0#", true},
             {"000,000.00", true},
             {"0.", true},
             {"0.00E+00", true},
             {"##0.0E+0", true},
             {"0.0e-00", true},
             {"[Red]0.00", true},
             {"0.00;0.00", true},
             {"#,##0;#,##0;0", true},
             {"General;General", true},
             {"0.00;0.00;0.00;\"text\"@", true},
             {"\"unparsable", true},  // shown as General
             {"#", false},
             {"#.00", false},
             {"0#", false},
             {"0,#00", false},
             {"0.0?", false},
             {"?0", false},
             {"0;-0;", false},
             {"0;-0", false},
             {"0.00E+#", false},
             {"[<0]0;0", false},
             {"[>=100]0;0", false},
             {"0%", false},
             {"0,", false},
             {"0.0,,", false},
             {"0 \"in\"", false},
             {"$0.00", false},
             {"[$€-407]0.00", false},
             {"0_)", false},
             {"*x0", true},  // the fill shows nothing
             {"# ?/?", false},
             {"yyyy-mm-dd", false},
             {"@", true},  // numbers show as General
             {"General \"in\"", false},
         }) {
        EXPECT_EQ(NumberFormat::Parse(c.code).ShowsPlainNumbers(), c.plain) << "code '" << c.code << "'";
    }
}

// For every code that claims plain numbers, under every locale and for every value: the text is a
// plain number, and where the locale reads plain numbers the numeric test passes it.
TEST(PlainNumbers, EveryTextOfAPlainCodePassesTheNumericTest) {
    const char* codes[] = {"General",
                           "0",
                           "0.00",
                           "#,##0",
                           "#,##0.00",
                           "#,##0.0#",
                           "000,000.00",
                           "0.",
                           "00.###",
                           "0.00E+00",
                           "##0.0E+0",
                           "0.0e-00",
                           "#0.000E+000",
                           "0.00;0.00",
                           "#,##0;#,##0;0",
                           "General;General",
                           "[Blue]#,##0.00;[Red]#,##0.00",
                           "#,###,##0.00000000000000000000",
                           "0.000000000000000000000000000000"};
    const NumberLocale locales[] = {kEnUs, kGerman, kFrench, kSwiss, kUngrouped, kSameSeparators};
    std::vector<double> values = Values();
    size_t checked = 0;
    for (const char* code : codes) {
        NumberFormat format = NumberFormat::Parse(code);
        ASSERT_TRUE(format.ShowsPlainNumbers()) << code;
        for (const NumberLocale& locale : locales) {
            std::regex plain = PlainNumberPattern(locale);
            bool reads = convert::ReadsPlainNumbers(locale);
            for (double value : values) {
                std::string text = format.Format(value, locale, false);
                EXPECT_TRUE(std::regex_match(text, plain)) << "code '" << code << "', value " << value << ": '" << text;
                if (reads && InPlainRange(value)) {
                    EXPECT_TRUE(convert::ReadShownNumber(text, locale).has_value())
                        << "code '" << code << "', value " << value << ": '" << text << "'";
                    ++checked;
                }
            }
        }
    }
    EXPECT_GT(checked, size_t{30000});
}

// Outside the range, rounding can carry the shown digits past the largest double, which the test
// refuses; the shortcut must leave such cells to it.
TEST(PlainNumbers, TheRangeKeepsOutWhatTheTestRefuses) {
    EXPECT_FALSE(convert::ReadShownNumber(NumberFormat::Parse("0.00E+00").Format(DBL_MAX, kEnUs, false), kEnUs));
    EXPECT_FALSE(convert::ReadShownNumber(NumberFormat::Parse("0").Format(DBL_MAX, kEnUs, false), kEnUs));
    EXPECT_FALSE(InPlainRange(DBL_MAX));
}

// Through the host: which cells a conversion changes is what the renderer and the numeric test
// decide, whether or not the shortcut is taken (host and conversion under different locales,
// separators the reading confuses, magnitudes outside the range, codes that are not plain).
TEST(PlainNumbers, TheHostConvertsWhatTheNumericTestPasses) {
    const std::vector<std::string> codes = {"0.00", "#,##0.00", "0.00E+00", "#", "0;-0;", "[<0]0;0", "0 \"in\""};
    const std::vector<double> values = {0, 1234.5, -1234.5, 0.004, 1e300, DBL_MAX, -DBL_MAX};
    xlsx_test::RawBook book;
    for (size_t i = 0; i < codes.size(); ++i) {
        std::string escaped;
        for (char c : codes[i]) {
            escaped += c == '"' ? std::string("&quot;") : c == '<' ? std::string("&lt;") : std::string(1, c);
        }
        book.numFmts += "<numFmt numFmtId=\"" + std::to_string(164 + i) + "\" formatCode=\"" + escaped + "\"/>";
        book.xfNumFmts.push_back(164 + static_cast<int>(i));
    }
    std::string rows;
    for (size_t r = 0; r < values.size(); ++r) {
        rows += "<row r=\"" + std::to_string(r + 1) + "\">";
        for (size_t c = 0; c <= codes.size(); ++c) {
            char number[40];
            std::snprintf(number, sizeof number, "%.17g", values[r]);
            rows += "<c s=\"" + std::to_string(c) + "\"><v>" + number + "</v></c>";
        }
        rows += "</row>";
    }
    book.sheets = {{"S", rows, ""}};
    testing_support::TempFolder folder;
    std::string path = folder / "plain.xlsx";
    struct Pairing {
        NumberLocale shown;
        NumberLocale read;
    };
    int toInch = convert::IndexOfLabel("Centimeter To Inch");
    for (const Pairing& pairing : {Pairing{kEnUs, kEnUs}, Pairing{kGerman, kEnUs},
                                   Pairing{kSameSeparators, kSameSeparators}, Pairing{kGerman, kGerman}}) {
        testing_support::WriteZip(path, xlsx_test::BookParts(book));
        host::FileHost hostClass({}, {pairing.shown});
        auto app = hostClass.CreateObject();
        auto workbook = app->Workbooks().Open(path);
        auto sheet = workbook->Worksheets()[0];
        std::vector<std::pair<int32_t, int32_t>> converted;
        convert::RangeConversion conversion(
            [toInch] { return toInch; }, pairing.read,
            [&](const convert::ConvertedCell& cell) { converted.emplace_back(cell.row, cell.column); });
        conversion.ConvertEntireWorkbook(*workbook);
        std::vector<std::pair<int32_t, int32_t>> expected;
        for (size_t r = 0; r < values.size(); ++r) {
            for (size_t c = 0; c <= codes.size(); ++c) {
                NumberFormat format = c == 0 ? NumberFormat::General() : NumberFormat::Parse(codes[c - 1]);
                if (convert::ReadShownNumber(format.Format(values[r], pairing.shown, false), pairing.read)) {
                    expected.emplace_back(static_cast<int32_t>(r + 1), static_cast<int32_t>(c + 1));
                }
            }
        }
        EXPECT_EQ(converted, expected) << "shown with '" << pairing.shown.decimal << "', read with '"
                                       << pairing.read.decimal << "'";
        EXPECT_FALSE(expected.empty());
        app->Quit();
    }
}

}  // namespace
