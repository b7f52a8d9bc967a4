/*
 * Checks convert::ReadShownNumber, which reads a cell's shown text as a number under a
 * host::NumberLocale, and convert::ReadsPlainNumbers, which judges whether a locale's decimal
 * separator, group separator and currency keep plain numbers unambiguous. Each reading test hands
 * text and expected pairs to Check. The cases run from plain and exponent forms through grouping,
 * currency and parentheses to text that must not read and to other locales.
 */
#include "convert/numeric_text.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

using convert::ReadShownNumber;

// An empty expected means the text must not read as a number at all.
struct Case {
    const char* text;
    std::optional<double> expected;
};

// Presence is compared first, so a text that reads when it should not, or the reverse, fails with
// the text quoted. Values are compared only when both exist, and exactly, so "2.60" must yield the
// same double as 2.6.
void Check(const host::NumberLocale& locale, std::initializer_list<Case> cases) {
    for (const Case& c : cases) {
        std::optional<double> read = ReadShownNumber(c.text, locale);
        EXPECT_EQ(read.has_value(), c.expected.has_value()) << "'" << c.text << "'";
        if (read && c.expected) {
            EXPECT_EQ(*read, *c.expected) << "'" << c.text << "'";
        }
    }
}

// Surrounding whitespace is trimmed, leading zeros and a bare leading or trailing point are
// accepted, and D marks an exponent like E, so "2D2" is 2 × 10² = 200. A trailing minus negates
// "10-".
TEST(ReadShownNumber, PlainNumbersUnderEnUs) {
    Check(host::NumberLocale::EnUs(), {
                                          {"10", 10},
                                          {"-10", -10},
                                          {"+2.5", 2.5},
                                          {"2.60", 2.6},
                                          {".5", 0.5},
                                          {"5.", 5},
                                          {"0042", 42},
                                          {" 12.5 ", 12.5},
                                          {"\t7\n", 7},
                                          {"1e5", 1e5},
                                          {"1.5E-3", 1.5e-3},
                                          {"2D2", 200},
                                          {"1.23457E+11", 1.23457e11},
                                          {"10-", -10},
                                      });
}

// The currency may stand before or after the sign, or after the number, and parentheses negate, so
// "($1,234.50)" is -1234.5. "&H1F" reads as hexadecimal 1×16+15 = 31, and "&o17" as octal 1×8+7 =
// 15.
TEST(ReadShownNumber, GroupingCurrencyAndParenthesesAreReadInFull) {
    Check(host::NumberLocale::EnUs(), {
                                          {"1,234", 1234},
                                          {"1,234,567.89", 1234567.89},
                                          {"$1,234.00", 1234},
                                          {"-$5", -5},
                                          {"$-5", -5},
                                          {"($1,234.50)", -1234.5},
                                          {"(12)", -12},
                                          {" $ 1,234.00 ", 1234},
                                          {"5$", 5},
                                          {"&H1F", 31},
                                          {"&o17", 15},
                                      });
}

// Text that reads only in part is rejected, as are uneven or leading groups, doubled or mixed
// signs, an exponent without digits or beyond double range, a foreign currency, a prefix without
// valid digits, and 0x.
TEST(ReadShownNumber, WhatIsNotANumber) {
    Check(host::NumberLocale::EnUs(),
          {
              {"", std::nullopt},           {"   ", std::nullopt},       {"abc", std::nullopt},
              {"12 in", std::nullopt},      {"50%", std::nullopt},       {"1/2", std::nullopt},
              {"2021-03-04", std::nullopt}, {"3/4/2021", std::nullopt},  {"12:30", std::nullopt},
              {"TRUE", std::nullopt},       {"#N/A", std::nullopt},      {"####", std::nullopt},
              {"1,2", std::nullopt},        {"12,34,567", std::nullopt}, {",123", std::nullopt},
              {"1.2.3", std::nullopt},      {"--5", std::nullopt},       {"-(5)", std::nullopt},
              {"(5", std::nullopt},         {"1e", std::nullopt},        {"1e400", std::nullopt},
              {"$", std::nullopt},          {"€5", std::nullopt},        {"&H", std::nullopt},
              {"&HZZ", std::nullopt},       {"1 000", std::nullopt},     {"0x10", std::nullopt},
              {"inf", std::nullopt},        {"nan", std::nullopt},       {".", std::nullopt},
          });
}

TEST(ReadShownNumber, FollowsTheLocalesSeparatorsAndCurrency) {
    // With "." grouping here, "12.5" fails as a group of one digit, and "$5" fails because this
    // locale's currency is the escaped string.
    host::NumberLocale german{",", ".", "\xE2\x82\xAC"};
    Check(german, {
                      {"1.234,5", 1234.5},
                      {"2,6", 2.6},
                      {"-1.234.567,89 \xE2\x82\xAC", -1234567.89},
                      {"12.5", std::nullopt},
                      {"$5", std::nullopt},
                      {"\xE2\x82\xAC 3", 3},
                  });
    // The group separator is several bytes long, so separators are matched as strings. The second
    // case puts another escaped sequence before the currency and still expects 3.25.
    host::NumberLocale french{",", "\xE2\x80\xAF", "\xE2\x82\xAC"};
    Check(french, {{"1\xE2\x80\xAF"
                    "234,5",
                    1234.5},
                   {"3,25\xC2\xA0\xE2\x82\xAC", 3.25}});
}

// Separators under which "-1,234.5", "5." and "1.5E+07" (in the locale's spelling) always read;
// the shortcut for plain numbers is taken only under these.
TEST(ReadsPlainNumbers, OnlySeparatorsTheReadingCannotMistake) {
    struct Case {
        host::NumberLocale locale;
        bool reads;
    };
    for (const Case& c : {
             Case{host::NumberLocale::EnUs(), true},
             {{",", ".", "\xE2\x82\xAC"}, true},
             {{",", "\xE2\x80\xAF", "\xE2\x82\xAC"}, true},
             {{".", "'", "CHF"}, true},
             {{".", "", ""}, true},
             {{",", " ", "kr."}, true},
             {{".", ".", "$"}, false},   // a group cannot be told from a decimal
             {{"", ",", "$"}, false},    // no decimal separator
             {{"E", ",", "$"}, false},   // taken for an exponent
             {{".", "-", "$"}, false},   // taken for a sign
             {{".", "0", "$"}, false},   // taken for a digit
             {{"..", ".", "$"}, false},  // the group separator begins the decimal one
             {{". ", ",", "$"}, false},  // a blank after "5" would be trimmed
             {{".", ",", "."}, false},   // "5." would lose its decimal separator to the currency
             {{".", ",", "-$"}, false},  // "-5" would lose its sign to the currency
             {{".", ",", "1$"}, false},  // a currency sign with a digit
         }) {
        // All three strings go into the message, since the loop alone does not show which case
        // failed.
        EXPECT_EQ(convert::ReadsPlainNumbers(c.locale), c.reads)
            << "decimal '" << c.locale.decimal << "', group '" << c.locale.group << "', currency '" << c.locale.currency
            << "'";
    }
}

}  // namespace
