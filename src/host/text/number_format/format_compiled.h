// The parsed form of a number format code, shared by the parser and the renderers. Internal to
// number_format.cpp and the format_*.cpp files; the contract is number_format.h.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/contract/number_locale.h"

namespace host::numfmt {

enum class TokenKind : uint8_t {
    Literal,    // text shown as it stands
    IntDigit,   // integer or mantissa placeholder; index = place from the right, 1 = units
    FracDigit,  // placeholder after the decimal point; index from the left, 0 = tenths
    ExpDigit,   // exponent placeholder; index = place from the right
    NumDigit,   // fraction numerator placeholder; index = place from the right
    DenDigit,   // fraction denominator placeholder or fixed digit; index from the left
    DecimalPoint,
    Exponent,  // "E+" or "E-"; text is the letter as written
    General,
    TextValue,  // @
    Year2,
    Year4,
    Month,
    Month2,
    MonthAbbr,
    MonthFull,
    MonthLetter,
    Day,
    Day2,
    WeekdayAbbr,
    WeekdayFull,
    Hour,
    Hour2,
    Minute,
    Minute2,
    Second,
    Second2,
    SecondFraction,  // ".0" to ".000"; index = digits
    AmPm,
    AP,            // "A/P"; text holds the two letters as written
    ElapsedHours,  // [h]; index = minimum digits
    ElapsedMinutes,
    ElapsedSeconds,
};

// Where a token of a fraction section stands; the parts around an empty fraction are blanked by it.
enum class Region : uint8_t { Plain, Integer, Separator, Numerator, Inner, Denominator };

struct Token {
    TokenKind kind = TokenKind::Literal;
    Region region = Region::Plain;
    char placeholder = 0;  // '0', '#', '?' (or a fixed denominator's digit)
    int index = 0;
    std::string text;
};

struct Condition {
    enum class Op : uint8_t { None, Less, LessEqual, Greater, GreaterEqual, Equal, NotEqual };
    Op op = Op::None;
    double operand = 0;

    bool Holds(double value) const;
};

enum class SectionKind : uint8_t { Literal, General, Number, Scientific, Fraction, DateTime, Text };

struct Section {
    SectionKind kind = SectionKind::Literal;
    std::vector<Token> tokens;
    Condition condition;
    bool autoMinus = false;  // a negative number gets a leading "-"

    // Numbers, scientific and fractions.
    int intCount = 0;  // integer (mantissa) placeholders
    int fracCount = 0;
    int expCount = 0;
    bool grouping = false;
    bool expPlus = false;
    int scale = 0;  // power of ten applied first: +2 per percent sign, -3 per scaling comma

    // Fractions.
    int numCount = 0;
    int denCount = 0;
    int64_t fixedDenominator = 0;
    double maxDenominator = 9;  // 10^denCount - 1
    int denZeros = 0;
    int denBlanks = 0;
    bool intHasBlank = false;
    bool numHasZero = false;
    bool numHasBlank = false;
    bool denHasBlank = false;

    // Dates and times.
    int secondDecimals = 0;
    bool twelveHour = false;
    bool elapsedOnly = false;  // only [h] [m] [s]: no calendar, so no upper limit
};

struct CompiledFormat {
    bool valid = true;
    bool conditional = false;
    std::vector<Section> numberSections;
    bool hasTextSection = false;
    Section textSection;
    // Every number shows as a plain number (NumberFormat::ShowsPlainNumbers).
    bool plainNumbers = false;
};

// The sections of a code; valid is false for a code that cannot be parsed.
CompiledFormat CompileFormat(std::string_view code);

// General of a non-negative finite number: up to 11 characters, scientific when it does not fit.
void AppendGeneral(double magnitude, const NumberLocale& locale, std::string& out);
// Literal, General, Number, Scientific and Fraction sections.
void AppendNumber(const Section& section, double value, const NumberLocale& locale, std::string& out);
// False when the value is outside the calendar (the caller shows a row of '#').
bool AppendDateTime(const Section& section, double value, bool date1904, const NumberLocale& locale, std::string& out);
void AppendText(const Section& section, std::string_view text, std::string& out);

// One blank for every character of text (UTF-8), for the parts of a fraction that stand empty.
void AppendBlanks(std::string_view text, std::string& out);

}  // namespace host::numfmt
