// Number sections: digit placeholders, decimal point, grouping, scaling, percent, scientific notation
// and fractions, plus sections of literal text and "General".
#include <algorithm>
#include <cmath>

#include "host/text/number_format/format_compiled.h"
#include "host/text/number_format/format_decimal.h"

namespace host::numfmt {

namespace {

// What a placeholder showed, which decides the separators beside it.
enum class Shown { Digit, Blank, Nothing };

// The placeholder at `place` (1 = units) of `places` integer placeholders. Digits are right-aligned;
// the leftmost placeholder also takes every digit that has no placeholder of its own. An empty place
// shows '0' for "0", a blank for "?" and nothing for "#" -- or '0' when forceZero.
Shown AppendPlace(char placeholder, int place, int places, const Decimal& value, bool grouping, bool forceZero,
                  const NumberLocale& locale, std::string& out) {
    // Clamped at zero, so a value that reports no integer digits leaves the overflow loop empty
    // and every place falls to the empty-place rules below.
    int digits = std::max(0, value.IntegerDigits());
    // Only the leftmost placeholder writes the overflow digits, most significant first. For 12345
    // under "#,##0" (4 places), p = 5 writes '1'. Place 4 then writes '2' and, with 3 places to
    // its right, the group separator, giving "12,345".
    if (place == places) {
        for (int p = digits; p > places; --p) {
            out += value.IntegerDigit(digits - p);
            // A separator follows an overflow digit when the number of digits still to come is a
            // multiple of three; p - 1 is that number.
            if (grouping && (p - 1) % 3 == 0) {
                out += locale.group;
            }
        }
    }
    Shown shown = Shown::Nothing;
    // IntegerDigit counts from the most significant digit, so place 1 of 345 reads index 2, the
    // '5'.
    if (place <= digits) {
        out += value.IntegerDigit(digits - place);
        shown = Shown::Digit;
    } else if (placeholder == '0' || forceZero) {
        out += '0';
        shown = Shown::Digit;
    } else if (placeholder == '?') {
        out += ' ';
        shown = Shown::Blank;
    }
    // A blank place gets a space instead of the separator, so columns stay aligned; a place that
    // showed nothing gets neither.
    if (grouping && place > 1 && (place - 1) % 3 == 0) {
        if (shown == Shown::Digit) {
            out += locale.group;
        } else if (shown == Shown::Blank) {
            out += ' ';
        }
    }
    return shown;
}

void AppendFractionPlace(const Token& token, const Decimal& value, std::string& out) {
    // Fraction places count from 0 at the decimal point. Past the value's fraction digits, a '#'
    // shows nothing and a '?' a space.
    if (token.index < value.FractionDigits() || token.placeholder == '0') {
        out += value.FractionDigit(token.index);
    } else if (token.placeholder == '?') {
        out += ' ';
    }
}

void AppendAllIntegerDigits(const Decimal& value, std::string& out) {
    for (int i = 0; i < value.IntegerDigits(); ++i) {
        out += value.IntegerDigit(i);
    }
}

void AppendMinus(const Section& section, double value, bool shownNonZero, std::string& out) {
    // Each caller passes whether its rounded digits are nonzero, so the sign follows what is shown
    // and not only the sign of value.
    if (value < 0 && section.autoMinus && shownNonZero) {
        out += '-';
    }
}

// The tokens of a number or scientific section, the number rounded (and the mantissa scaled) already.
void AppendDigitTokens(const Section& section, const Decimal& number, int exponent, const NumberLocale& locale,
                       std::string& out) {
    // Scientific sections ignore the grouping flag, so a comma between mantissa digits writes
    // nothing there.
    const bool grouping = section.grouping && section.kind == SectionKind::Number;
    // The Exponent token writes the exponent's sign, so only its magnitude goes through
    // AppendPlace for the placeholders after the E.
    const Decimal exponentDigits = Decimal::Of(std::abs(exponent));
    for (const Token& token : section.tokens) {
        switch (token.kind) {
            case TokenKind::IntDigit:
                AppendPlace(token.placeholder, token.index, section.intCount, number, grouping, false, locale, out);
                break;
            case TokenKind::DecimalPoint:
                // With no integer placeholders, as in ".00", the integer digits still come out
                // before the point: 12.5 starts with "12.".
                if (section.intCount == 0) {
                    AppendAllIntegerDigits(number, out);
                }
                out += locale.decimal;
                break;
            case TokenKind::FracDigit:
                AppendFractionPlace(token, number, out);
                break;
            case TokenKind::Exponent:
                out += token.text;
                // A negative exponent always shows '-'; '+' appears only when the lexer marked the
                // exponent with a plus.
                if (exponent < 0) {
                    out += '-';
                } else if (section.expPlus) {
                    out += '+';
                }
                break;
            case TokenKind::ExpDigit:
                AppendPlace(token.placeholder, token.index, section.expCount, exponentDigits, false, false, locale,
                            out);
                break;
            default:
                out += token.text;
                break;
        }
    }
}

void AppendPlain(const Section& section, double value, const NumberLocale& locale, std::string& out) {
    Decimal number = Decimal::Of(std::fabs(value));
    // Scaling comes before rounding: 0.125 under "0.0%" has scale 2, becomes 12.5, then rounds to
    // one fraction digit.
    number.Shift(section.scale);
    number.RoundToFraction(section.fracCount);
    // A negative number that rounds to zero shows no sign.
    AppendMinus(section, value, !number.IsZero(), out);
    AppendDigitTokens(section, number, 0, locale, out);
}

int FloorDivide(int a, int b) {
    // Rounds toward negative infinity for positive b, where '/' truncates: FloorDivide(-1, 3) is
    // -1, while -1 / 3 is 0.
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

void AppendScientific(const Section& section, double value, const NumberLocale& locale, std::string& out) {
    Decimal number = Decimal::Of(std::fabs(value));
    number.Shift(section.scale);
    // The exponent is a multiple of the mantissa's integer placeholders: "##0.0E+0" is engineering.
    int step = std::max(1, section.intCount);
    int exponent = 0;
    // Zero has no leading digit, so it keeps exponent 0.
    if (!number.IsZero()) {
        // For 12345 under "##0.0E+0", step 3 and five integer digits give FloorDivide(4, 3) * 3 =
        // 3. The mantissa is then 12.345, shown as "12.3E+3".
        exponent = FloorDivide(number.IntegerDigits() - 1, step) * step;
        Decimal mantissa = number;
        mantissa.Shift(-exponent);
        mantissa.RoundToFraction(section.fracCount);
        // Rounding can carry into an extra integer digit. Under "0.0E+0", 9.96 rounds to 10.0, so
        // the exponent grows by one step. The mantissa is rounded again from the unrounded number,
        // 0.996, giving "1.0E+1".
        if (mantissa.IntegerDigits() > step) {
            exponent += step;
            mantissa = number;
            mantissa.Shift(-exponent);
            mantissa.RoundToFraction(section.fracCount);
        }
        number = mantissa;
    }
    AppendMinus(section, value, !number.IsZero(), out);
    AppendDigitTokens(section, number, exponent, locale, out);
}

// The closest fraction to x (x >= 0) whose denominator is at most maxDenominator, from the continued
// fraction's convergents and the last semiconvergent.
void ClosestFraction(double x, double maxDenominator, double& numerator, double& denominator) {
    // p0/q0 and p1/q1 are the previous two convergents, seeded as 0/1 and 1/0 so the first step
    // yields floor(x)/1.
    double p0 = 0, q0 = 1, p1 = 1, q1 = 0;
    double rest = x;
    for (int i = 0; i < 64; ++i) {
        double a = std::floor(rest);
        double p2 = a * p1 + p0;
        double q2 = a * q1 + q0;
        // Stops before a denominator over the limit, or before a numerator beyond the range where
        // doubles hold integers exactly.
        if (q2 > maxDenominator || p2 > 9e15) {
            // Only the very first term can leave q1 at 0; x is then rounded to a whole number over
            // 1.
            if (q1 == 0) {
                p1 = std::round(x), q1 = 1;
                break;
            }
            // k is the largest multiplier whose semiconvergent (k*p1 + p0)/(k*q1 + q0) still fits
            // the limit, and it is taken only if closer. For 0.4 with limit 4, the next convergent
            // 2/5 is too large, and k = 1 gives 1/3, which is closer than 1/2.
            double k = std::floor((maxDenominator - q0) / q1);
            double ps = k * p1 + p0;
            double qs = k * q1 + q0;
            if (k >= 1 && std::fabs(x - ps / qs) < std::fabs(x - p1 / q1)) {
                p1 = ps, q1 = qs;
            }
            break;
        }
        p0 = p1, q0 = q1, p1 = p2, q1 = q2;
        double f = rest - a;
        // An exact convergent ends the expansion, which also avoids 1/f on a vanishing remainder;
        // 0.4 with a large limit stops at 2/5.
        if (f < 1e-12 || p1 / q1 == x) {
            break;
        }
        rest = 1 / f;
    }
    numerator = p1;
    denominator = q1;
}

void AppendDenominator(const Section& section, const Decimal& denominator, std::string& out) {
    int digits = denominator.IntegerDigits();
    for (int i = digits; i < section.denZeros; ++i) {
        out += '0';
    }
    AppendAllIntegerDigits(denominator, out);
    for (int width = std::max(digits, section.denZeros); width < section.denZeros + section.denBlanks; ++width) {
        out += ' ';
    }
}

// "# ?/?" and its kin. A fraction that comes out as zero is left out, or blanked where "?" asks for
// its width; the separator between the integer and the numerator follows what the integer showed.
void AppendFraction(const Section& section, double value, const NumberLocale& locale, std::string& out) {
    double magnitude = std::fabs(value);
    // The scale is applied as a multiplication on the double, since the fraction is found from the
    // double rather than from a Decimal.
    if (section.scale != 0) {
        magnitude *= std::pow(10.0, section.scale);
    }
    bool hasInteger = section.intCount > 0;
    // Without integer placeholders, the whole value goes into the numerator: 1.5 under "?/?" gives
    // 3/2.
    double whole = hasInteger ? std::floor(magnitude) : 0;
    double part = magnitude - whole;
    double numerator = 0;
    double denominator = 1;
    if (section.fixedDenominator > 0) {
        denominator = static_cast<double>(section.fixedDenominator);
        // A fixed denominator rounds the numerator: 0.3 under "?/4" gives 1.2, rounded to 1/4.
        numerator = std::round(part * denominator);
    } else if (part > 0) {
        ClosestFraction(part, section.maxDenominator, numerator, denominator);
    }
    // A fraction that rounds to a whole unit, such as 0.99 under "# ?/4" giving 4/4, is carried
    // into the integer part.
    if (hasInteger && numerator != 0 && numerator >= denominator) {
        whole += 1;
        numerator = 0;
    }
    // For a zero numerator, a computed denominator becomes 1, so a zero fraction that is still
    // shown reads "0/1".
    if (numerator == 0 && section.fixedDenominator == 0) {
        denominator = 1;
    }
    // The fraction is shown even at zero when its numerator has a '0' placeholder, or when there
    // is no integer part to show the value instead.
    bool fractionShown = numerator != 0 || section.numHasZero || !hasInteger;
    // A '?' in the integer, numerator or denominator makes a hidden fraction leave spaces of its
    // width, so columns align.
    bool blankTail = section.intHasBlank || section.numHasBlank || section.denHasBlank;
    Decimal wholeDigits = Decimal::Of(whole);
    Decimal numeratorDigits = Decimal::Of(numerator);
    Decimal denominatorDigits = Decimal::Of(denominator);

    AppendMinus(section, value, whole != 0 || numerator != 0, out);
    Shown integerShown = Shown::Nothing;
    bool denominatorDone = false;
    for (const Token& token : section.tokens) {
        bool tail = token.region == Region::Separator || token.region == Region::Numerator ||
                    token.region == Region::Inner || token.region == Region::Denominator;
        if (tail && !fractionShown) {
            if (blankTail) {
                // AppendBlanks writes one space per character, so each digit token in the hidden
                // tail stands for one space.
                AppendBlanks(token.kind == TokenKind::Literal ? std::string_view(token.text) : " ", out);
            }
            continue;
        }
        switch (token.kind) {
            case TokenKind::IntDigit: {
                // With no fraction the units place shows 0 whatever its placeholder; beside a zero
                // numerator a "?" does as well.
                bool forceZero =
                    token.index == 1 && (!fractionShown || (token.placeholder == '?' && whole == 0 && numerator == 0));
                integerShown = AppendPlace(token.placeholder, token.index, section.intCount, wholeDigits,
                                           section.grouping, forceZero, locale, out);
                break;
            }
            case TokenKind::NumDigit:
                AppendPlace(token.placeholder, token.index, section.numCount, numeratorDigits, false,
                            token.index == 1 && numerator == 0, locale, out);
                break;
            case TokenKind::DenDigit:
                // The first denominator token writes the whole denominator, whose width can differ
                // from the placeholder count; the other denominator tokens write nothing.
                if (!denominatorDone) {
                    AppendDenominator(section, denominatorDigits, out);
                    denominatorDone = true;
                }
                break;
            default:
                // Separator text, such as the space in "# ?/?", appears only after an integer
                // place that showed a digit. Beside a blank integer or a '?' numerator it becomes
                // spaces of its width; otherwise it is dropped.
                if (token.region != Region::Separator || integerShown == Shown::Digit) {
                    out += token.text;
                } else if (integerShown == Shown::Blank || section.numHasBlank) {
                    AppendBlanks(token.text, out);
                }
                break;
        }
    }
}

void AppendLiteralOrGeneral(const Section& section, double value, const NumberLocale& locale, std::string& out) {
    // Here the sign does not depend on the shown digits. General gets the magnitude, so the sign
    // is not written twice.
    AppendMinus(section, value, true, out);
    for (const Token& token : section.tokens) {
        if (token.kind == TokenKind::General) {
            AppendGeneral(std::fabs(value), locale, out);
        } else {
            out += token.text;
        }
    }
}

}  // namespace

void AppendBlanks(std::string_view text, std::string& out) {
    for (char c : text) {
        // Bytes of the form 10xxxxxx continue a UTF-8 character, so each multi-byte character
        // yields a single space.
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) {
            out += ' ';
        }
    }
}

void AppendNumber(const Section& section, double value, const NumberLocale& locale, std::string& out) {
    // Number, scientific and fraction sections each have their own writer; literal and General
    // sections share one.
    switch (section.kind) {
        case SectionKind::Number:
            AppendPlain(section, value, locale, out);
            break;
        case SectionKind::Scientific:
            AppendScientific(section, value, locale, out);
            break;
        case SectionKind::Fraction:
            AppendFraction(section, value, locale, out);
            break;
        default:
            AppendLiteralOrGeneral(section, value, locale, out);
            break;
    }
}

// The text value replaces both "@" and "General" tokens; every other token prints its own text.
void AppendText(const Section& section, std::string_view text, std::string& out) {
    for (const Token& token : section.tokens) {
        if (token.kind == TokenKind::TextValue || token.kind == TokenKind::General) {
            out += text;
        } else {
            out += token.text;
        }
    }
}

}  // namespace host::numfmt
