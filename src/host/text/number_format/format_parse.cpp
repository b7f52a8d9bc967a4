// Format codes into sections: one compiler per kind of section gives every placeholder of the lexed
// code its role and place, then the sections are ordered for choosing one by the value.
#include <algorithm>
#include <charconv>
#include <cstddef>

#include "host/text/number_format/format_compiled.h"
#include "host/text/number_format/format_lex.h"

namespace host::numfmt {

namespace {

// The spreadsheet application accepts codes of 255 characters; anything far longer is not a format.
constexpr size_t kMaxCodeLength = 1024;
// Caps the denominator placeholders counted toward maxDenominator, which therefore stays at most
// 999999999.
constexpr int kMaxDenominatorDigits = 9;

// Adjacent literal text in the same region merges into one token. Region boundaries keep tokens
// apart, so AppendFraction can drop or blank each region's text on its own. Empty text adds
// nothing.
void PushLiteral(Section& section, std::string text, Region region = Region::Plain) {
    if (text.empty()) {
        return;
    }
    if (!section.tokens.empty() && section.tokens.back().kind == TokenKind::Literal &&
        section.tokens.back().region == region) {
        section.tokens.back().text += text;
        return;
    }
    Token token;
    token.region = region;
    token.text = std::move(text);
    section.tokens.push_back(std::move(token));
}

// The index stays 0 unless a digit token is given one here or renumbered later by CompileNumber.
void Push(Section& section, TokenKind kind, char placeholder = 0, int index = 0, Region region = Region::Plain) {
    Token token;
    token.kind = kind;
    token.placeholder = placeholder;
    token.index = index;
    token.region = region;
    section.tokens.push_back(std::move(token));
}

bool IsTimeOfDay(TokenKind kind) {
    return kind == TokenKind::Hour || kind == TokenKind::Hour2 || kind == TokenKind::ElapsedHours;
}

bool IsSecond(TokenKind kind) {
    return kind == TokenKind::Second || kind == TokenKind::Second2 || kind == TokenKind::ElapsedSeconds;
}

// Relies on the TokenKind enumerators from Year2 to ElapsedSeconds being declared as one run, with
// every date and time kind between them.
bool IsDateOrTime(TokenKind kind) {
    return kind >= TokenKind::Year2 && kind <= TokenKind::ElapsedSeconds;
}

// Date and time codes become tokens in order. The one- and two-letter m codes wait until the whole
// section is seen, because their neighbours decide month or minute. calendar records any year, day
// or month part.
bool CompileDateTime(const std::vector<Raw>& raws, Section& section) {
    section.kind = SectionKind::DateTime;
    std::vector<size_t> undecided;  // m and mm: month, or minute next to an hour or a second
    bool calendar = false;
    for (size_t i = 0; i < raws.size(); ++i) {
        const Raw& raw = raws[i];
        switch (raw.kind) {
            // A point followed by up to three '0' placeholders becomes fractional seconds: "ss.00"
            // gives a SecondFraction token with 2 digits. A fourth '0' is not consumed, and it
            // then fails the section at the Placeholder case.
            case RawKind::Point: {
                int zeros = 0;
                while (i + 1 < raws.size() && raws[i + 1].kind == RawKind::Placeholder && raws[i + 1].c == '0' &&
                       zeros < 3) {
                    ++zeros;
                    ++i;
                }
                if (zeros == 0) {
                    PushLiteral(section, ".");
                } else {
                    Push(section, TokenKind::SecondFraction, 0, zeros);
                    section.secondDecimals = std::max(section.secondDecimals, zeros);
                }
                break;
            }
            // Placeholders not taken by a point, "@" and "General" cannot mix with date codes, so
            // the section is invalid.
            case RawKind::Placeholder:
            case RawKind::At:
            case RawKind::General:
                return false;
            case RawKind::DateCode: {
                int n = raw.count;
                switch (raw.c) {
                    case 'y':
                        // One or two y letters give a two-digit year; more give a four-digit one.
                        Push(section, n <= 2 ? TokenKind::Year2 : TokenKind::Year4);
                        calendar = true;
                        break;
                    case 'd':
                        // d and dd are the day of the month; ddd and longer give the weekday name.
                        Push(section, n == 1   ? TokenKind::Day
                                      : n == 2 ? TokenKind::Day2
                                      : n == 3 ? TokenKind::WeekdayAbbr
                                               : TokenKind::WeekdayFull);
                        calendar = true;
                        break;
                    case 'h':
                        Push(section, n == 1 ? TokenKind::Hour : TokenKind::Hour2);
                        break;
                    case 's':
                        Push(section, n == 1 ? TokenKind::Second : TokenKind::Second2);
                        break;
                    default:  // 'm'
                        // mmm abbreviates and mmmmm gives one letter; four letters, or six and
                        // more, give the full month name.
                        if (n <= 2) {
                            // The size before the push is the position the month token will take.
                            undecided.push_back(section.tokens.size());
                            Push(section, n == 1 ? TokenKind::Month : TokenKind::Month2);
                        } else {
                            Push(section, n == 3   ? TokenKind::MonthAbbr
                                          : n == 5 ? TokenKind::MonthLetter
                                                   : TokenKind::MonthFull);
                            calendar = true;
                        }
                        break;
                }
                break;
            }
            case RawKind::AmPm:
                section.twelveHour = true;
                Push(section, TokenKind::AmPm);
                break;
            case RawKind::AP:
                section.twelveHour = true;
                Push(section, TokenKind::AP);
                // The AP token keeps the lexed letters as its text.
                section.tokens.back().text = raw.text;
                break;
            case RawKind::Elapsed:
                Push(section,
                     raw.c == 'h'   ? TokenKind::ElapsedHours
                     : raw.c == 'm' ? TokenKind::ElapsedMinutes
                                    : TokenKind::ElapsedSeconds,
                     0, raw.count);
                break;
            default:
                PushLiteral(section, LiteralText(raw));
                break;
        }
    }
    for (size_t at : undecided) {
        // rbegin() + (size - at) refers to index at - 1, so the search runs backward from the
        // token just before the m. It is a minute when the nearest date or time token before it is
        // an hour or second (elapsed ones included), or when the nearest one after it is a second.
        // "h:mm" and "mm:ss" give minutes; "mm/dd" gives a month.
        auto previous = std::find_if(section.tokens.rbegin() + static_cast<ptrdiff_t>(section.tokens.size() - at),
                                     section.tokens.rend(), [](const Token& t) { return IsDateOrTime(t.kind); });
        auto next = std::find_if(section.tokens.begin() + static_cast<ptrdiff_t>(at) + 1, section.tokens.end(),
                                 [](const Token& t) { return IsDateOrTime(t.kind); });
        bool minute =
            (previous != section.tokens.rend() && (IsTimeOfDay(previous->kind) || IsSecond(previous->kind))) ||
            (next != section.tokens.end() && IsSecond(next->kind));
        Token& token = section.tokens[at];
        if (minute) {
            token.kind = token.kind == TokenKind::Month ? TokenKind::Minute : TokenKind::Minute2;
        } else {
            // An m left as a month makes the section a calendar one.
            calendar = true;
        }
    }
    // Any date or time token other than the three elapsed kinds counts as clock time, including
    // resolved minutes. elapsedOnly therefore holds for "[h]" but not for "[h]:mm".
    bool clock = std::any_of(section.tokens.begin(), section.tokens.end(), [](const Token& t) {
        return IsDateOrTime(t.kind) && t.kind != TokenKind::ElapsedHours && t.kind != TokenKind::ElapsedMinutes &&
               t.kind != TokenKind::ElapsedSeconds;
    });
    section.elapsedOnly = !calendar && !clock;
    return true;
}

bool IsPlaceholder(const Raw& raw) {
    return raw.kind == RawKind::Placeholder;
}

// The slash of a fraction: digits before it and digits (or a fixed denominator) after it, in a section
// with neither a decimal point nor an exponent. raws.size() when there is none.
size_t FractionSlash(const std::vector<Raw>& raws) {
    size_t none = raws.size();
    bool digitSeen = false;
    // digitSeen is updated after the slash test, so a placeholder must stand strictly before the
    // slash. A placeholder or a 1-to-9 digit must follow somewhere after it, and only the first
    // such slash counts.
    size_t slashAt = none;
    for (size_t i = 0; i < raws.size(); ++i) {
        RawKind kind = raws[i].kind;
        // A point or exponent anywhere, even after the slash, makes the section decimal.
        if (kind == RawKind::Point || kind == RawKind::Exponent) {
            return none;
        }
        if (kind == RawKind::Slash && digitSeen && slashAt == none) {
            auto next = std::find_if(raws.begin() + static_cast<ptrdiff_t>(i) + 1, raws.end(), [](const Raw& r) {
                return r.kind == RawKind::Placeholder || r.kind == RawKind::Digit;
            });
            if (next != raws.end()) {
                slashAt = i;
            }
        }
        digitSeen |= IsPlaceholder(raws[i]);
    }
    return slashAt;
}

// "# ?/?": the numerator is the run of placeholders nearest before the slash, the integer part every
// placeholder before it, the denominator the run after the slash.
bool CompileFraction(const std::vector<Raw>& raws, size_t slashAt, Section& section) {
    const size_t none = raws.size();
    section.kind = SectionKind::Fraction;
    size_t numEnd = slashAt;
    // Walks back from the slash over literal text to just past the last placeholder; FractionSlash
    // guarantees one exists, so the loop stops.
    while (raws[numEnd - 1].kind != RawKind::Placeholder) {
        --numEnd;
    }
    size_t numBegin = numEnd - 1;
    while (numBegin > 0 && raws[numBegin - 1].kind == RawKind::Placeholder) {
        --numBegin;
    }
    size_t denBegin = slashAt + 1;
    // Skips literal text after the slash up to the first placeholder or digit, which FractionSlash
    // guaranteed.
    while (raws[denBegin].kind != RawKind::Placeholder && raws[denBegin].kind != RawKind::Digit) {
        ++denBegin;
    }
    size_t denEnd = denBegin;
    while (denEnd < raws.size() && (raws[denEnd].kind == RawKind::Placeholder || raws[denEnd].kind == RawKind::Digit)) {
        ++denEnd;
    }
    size_t intBegin = none;
    size_t intEnd = none;
    // The integer part spans from the first to the last placeholder before the numerator, taking
    // in any commas and literal text between them.
    for (size_t i = 0; i < numBegin; ++i) {
        if (raws[i].kind == RawKind::Placeholder) {
            intBegin = std::min(intBegin, i);
            intEnd = i + 1;
        }
    }
    // A denominator starting with a digit 1 to 9 is fixed: "# ?/16" always divides by 16. A '#' or
    // '?' among such digits makes the code invalid, and the value is capped at 1000000000.
    bool fixed = raws[denBegin].kind == RawKind::Digit;
    for (size_t i = denBegin; i < denEnd; ++i) {
        char c = raws[i].c;
        if (fixed) {
            if (c == '#' || c == '?') {
                return false;
            }
            section.fixedDenominator = std::min<int64_t>(section.fixedDenominator * 10 + (c - '0'), 1000000000);
        }
        section.denZeros += c == '0';
        section.denBlanks += c == '?';
        section.denHasBlank |= c == '?';
    }
    if (fixed) {
        // Padding widths apply only to placeholder denominators; a fixed one prints as its digits.
        section.denZeros = section.denBlanks = 0;
    }
    section.denCount = std::min(static_cast<int>(denEnd - denBegin), kMaxDenominatorDigits);
    section.maxDenominator = 9;
    for (int i = 1; i < section.denCount; ++i) {
        section.maxDenominator = section.maxDenominator * 10 + 9;
    }
    section.numCount = static_cast<int>(numEnd - numBegin);
    for (size_t i = 0; i < raws.size(); ++i) {
        const Raw& raw = raws[i];
        Region region = Region::Plain;
        // Text before the integer part or after the denominator stays Plain, and a Separator
        // region exists only when there is an integer part.
        if (intBegin != none && i >= intBegin && i < intEnd) {
            region = Region::Integer;
        } else if (intBegin != none && i >= intEnd && i < numBegin) {
            region = Region::Separator;
        } else if (i >= numBegin && i < numEnd) {
            region = Region::Numerator;
        } else if (i >= numEnd && i < denBegin) {
            region = Region::Inner;
        } else if (i >= denBegin && i < denEnd) {
            region = Region::Denominator;
        }
        if (raw.kind == RawKind::Placeholder && region == Region::Integer) {
            ++section.intCount;
            section.intHasBlank |= raw.c == '?';
            // Integer indexes are set later by CompileNumber, counted from the right.
            Push(section, TokenKind::IntDigit, raw.c, 0, region);
        } else if (region == Region::Numerator) {
            section.numHasZero |= raw.c == '0';
            section.numHasBlank |= raw.c == '?';
            // Numerator places count from 1 at the right end of the run, the numbering AppendPlace
            // uses.
            Push(section, TokenKind::NumDigit, raw.c, static_cast<int>(numEnd - i), region);
        } else if (region == Region::Denominator) {
            // Denominator places count from 0 at the left.
            Push(section, TokenKind::DenDigit, raw.c, static_cast<int>(i - denBegin), region);
        } else if (raw.kind == RawKind::Placeholder) {
            return false;  // a digit after the denominator
        } else if (raw.kind == RawKind::Comma && region == Region::Integer) {
            section.grouping = true;
        } else {
            if (raw.kind == RawKind::Percent) {
                section.scale += 2;
            }
            PushLiteral(section, LiteralText(raw), region);
        }
    }
    return true;
}

// Digits with an optional decimal point and exponent.
bool CompileDecimal(const std::vector<Raw>& raws, Section& section) {
    const size_t none = raws.size();
    size_t exponentAt = none;
    size_t pointAt = none;
    for (size_t i = 0; i < raws.size(); ++i) {
        // Only an exponent with a placeholder somewhere after it is real; otherwise its letters
        // stay literal. Only the first point before that exponent is the decimal point.
        if (raws[i].kind == RawKind::Exponent && exponentAt == none &&
            std::any_of(raws.begin() + static_cast<ptrdiff_t>(i) + 1, raws.end(), IsPlaceholder)) {
            exponentAt = i;
        } else if (raws[i].kind == RawKind::Point && pointAt == none && exponentAt == none) {
            pointAt = i;
        }
    }
    // Without a real exponent the section is a plain number, even if E text appears in it.
    section.kind = exponentAt != none ? SectionKind::Scientific : SectionKind::Number;
    enum class Part { Integer, Fraction, Exponent } part = Part::Integer;
    bool seenPlaceholder = false;
    for (size_t i = 0; i < raws.size(); ++i) {
        const Raw& raw = raws[i];
        switch (raw.kind) {
            case RawKind::Placeholder:
                seenPlaceholder = true;
                if (part == Part::Integer) {
                    ++section.intCount;
                    Push(section, TokenKind::IntDigit, raw.c);
                } else if (part == Part::Fraction) {
                    // Fraction places are numbered from 0 at the point, and fracCount ends as
                    // their total.
                    Push(section, TokenKind::FracDigit, raw.c, section.fracCount++);
                } else {
                    ++section.expCount;
                    Push(section, TokenKind::ExpDigit, raw.c);
                }
                break;
            case RawKind::Point:
                if (i == pointAt) {
                    Push(section, TokenKind::DecimalPoint);
                    part = Part::Fraction;
                } else {
                    PushLiteral(section, ".");
                }
                break;
            case RawKind::Exponent:
                if (i == exponentAt) {
                    Push(section, TokenKind::Exponent);
                    section.tokens.back().text = raw.text;
                    section.expPlus = raw.plus;
                    part = Part::Exponent;
                } else {
                    PushLiteral(section, LiteralText(raw));
                }
                break;
            case RawKind::Comma: {
                // A comma before any placeholder is plain text.
                if (!seenPlaceholder) {
                    PushLiteral(section, ",");
                    break;
                }
                // A comma between digits groups thousands; commas after the last digit divide by 1000.
                size_t end = i;
                while (end < raws.size() && raws[end].kind == RawKind::Comma) {
                    ++end;
                }
                // Only the token right after the run decides. "#,##0" groups, and "0.0,," divides
                // by a million, so 1234567 shows as 1.2. A comma run followed by digits in the
                // fraction or exponent is dropped, and trailing commas in the exponent do nothing.
                bool digitFollows = end < raws.size() && raws[end].kind == RawKind::Placeholder;
                if (digitFollows) {
                    section.grouping |= part == Part::Integer;
                } else if (part != Part::Exponent) {
                    section.scale -= 3 * static_cast<int>(end - i);
                }
                // The loop's ++i then moves past the whole run.
                i = end - 1;
                break;
            }
            case RawKind::Percent:
                // A percent multiplies by 100 and stays in the output as "%".
                section.scale += 2;
                PushLiteral(section, "%");
                break;
            default:
                PushLiteral(section, LiteralText(raw));
                break;
        }
    }
    return true;
}

// Numbers, scientific notation and fractions.
bool CompileNumber(const std::vector<Raw>& raws, Section& section) {
    size_t slashAt = FractionSlash(raws);
    // A slash that qualifies selects the fraction compiler; every other section is compiled as
    // decimal or scientific.
    if (!(slashAt != raws.size() ? CompileFraction(raws, slashAt, section) : CompileDecimal(raws, section))) {
        return false;
    }
    // Integer, mantissa, exponent and numerator places count from the right.
    int intPlace = section.intCount;
    int expPlace = section.expCount;
    for (Token& token : section.tokens) {
        if (token.kind == TokenKind::IntDigit) {
            // For "#,##0" the integer tokens get 4, 3, 2, 1, matching AppendPlace's place numbers;
            // fraction integer parts are renumbered the same way.
            token.index = intPlace--;
        } else if (token.kind == TokenKind::ExpDigit) {
            token.index = expPlace--;
        }
    }
    return true;
}

bool CompileSection(const RawSection& raw, Section& section) {
    section.condition = raw.condition;
    // Kinds are read across the whole section first. Any date code makes it a date section;
    // otherwise any placeholder makes it a number section. "@" or "General" mixed into either is
    // invalid, as is having both together.
    bool date = false, placeholder = false, at = false, general = false;
    for (const Raw& token : raw.tokens) {
        date |= token.kind == RawKind::DateCode || token.kind == RawKind::AmPm || token.kind == RawKind::AP ||
                token.kind == RawKind::Elapsed;
        placeholder |= token.kind == RawKind::Placeholder;
        at |= token.kind == RawKind::At;
        general |= token.kind == RawKind::General;
    }
    if (date) {
        return !at && !general && CompileDateTime(raw.tokens, section);
    }
    if (placeholder) {
        return !at && !general && CompileNumber(raw.tokens, section);
    }
    if (at && general) {
        return false;
    }
    // No digits: literal text, "@" standing for a text value, "General" for the number.
    section.kind = at ? SectionKind::Text : general ? SectionKind::General : SectionKind::Literal;
    for (const Raw& token : raw.tokens) {
        if (token.kind == RawKind::At) {
            Push(section, TokenKind::TextValue);
        } else if (token.kind == RawKind::General) {
            Push(section, TokenKind::General);
        } else {
            PushLiteral(section, LiteralText(token));
        }
    }
    return true;
}

// Whether a section chosen by its condition still shows the sign of a negative number: not when the
// condition admits only negative numbers, whose section is written for them.
bool ShowsMinus(const Condition& condition) {
    using Op = Condition::Op;
    // Conditions that admit only negatives are: less than, at most, or equal to a negative
    // operand, or less than 0. [<0] hides the sign and [<5] keeps it; no condition keeps it too.
    bool onlyNegative = (condition.operand < 0 &&
                         (condition.op == Op::Less || condition.op == Op::LessEqual || condition.op == Op::Equal)) ||
                        (condition.operand == 0 && condition.op == Op::Less);
    return !onlyNegative;
}

// Digits from placeholders: every '#' stands left of every '0', and there is a '0', so the units
// place always shows a digit and the shown places run unbroken down to it (groups stay whole).
bool AlwaysShowsDigits(const Section& section, TokenKind kind) {
    // "##0" passes; "0#", "?0" and a section with no placeholder of that kind do not.
    bool zero = false;
    for (const Token& token : section.tokens) {
        if (token.kind != kind) {
            continue;
        }
        if (token.placeholder == '0') {
            zero = true;
        } else if (token.placeholder != '#' || zero) {
            return false;
        }
    }
    return zero;
}

// Whether every number a section shows is a plain number (NumberFormat::ShowsPlainNumbers).
bool ShowsPlainNumbers(const Section& section) {
    // General counts only when it stands alone, with no literal text around it.
    if (section.kind == SectionKind::General) {
        return section.tokens.size() == 1 && section.tokens[0].kind == TokenKind::General;
    }
    // Fractions, dates, text and literal sections never qualify, nor does any percent or
    // trailing-comma scaling.
    if ((section.kind != SectionKind::Number && section.kind != SectionKind::Scientific) || section.scale != 0) {
        return false;
    }
    for (const Token& token : section.tokens) {
        switch (token.kind) {
            case TokenKind::IntDigit:
            case TokenKind::ExpDigit:
            case TokenKind::DecimalPoint:
            case TokenKind::Exponent:
                break;
            case TokenKind::FracDigit:
                if (token.placeholder != '0' && token.placeholder != '#') {
                    return false;  // '?' shows a blank
                }
                break;
            default:
                return false;  // literal text, blanks, percent
        }
    }
    // Scientific sections must also show unbroken exponent digits.
    return AlwaysShowsDigits(section, TokenKind::IntDigit) &&
           (section.kind == SectionKind::Number || AlwaysShowsDigits(section, TokenKind::ExpDigit));
}

// The fallback section for numbers that no condition admits.
Section GeneralSection() {
    Section section;
    section.kind = SectionKind::General;
    Push(section, TokenKind::General);
    return section;
}

}  // namespace

bool Condition::Holds(double value) const {
    // None holds for every value; an op outside the listed ones falls through to false.
    switch (op) {
        case Op::None:
            return true;
        case Op::Less:
            return value < operand;
        case Op::LessEqual:
            return value <= operand;
        case Op::Greater:
            return value > operand;
        case Op::GreaterEqual:
            return value >= operand;
        case Op::Equal:
            return value == operand;
        case Op::NotEqual:
            return value != operand;
    }
    return false;
}

CompiledFormat CompileFormat(std::string_view code) {
    CompiledFormat format;
    std::vector<RawSection> raws;
    // Empty codes, codes over kMaxCodeLength, lexer failures and more than four sections all give
    // an invalid format.
    if (code.empty() || code.size() > kMaxCodeLength || !LexFormat(code, raws) || raws.size() > 4) {
        format.valid = false;
        return format;
    }
    std::vector<Section> sections(raws.size());
    for (size_t i = 0; i < raws.size(); ++i) {
        // One section failing to compile invalidates the whole format.
        if (!CompileSection(raws[i], sections[i])) {
            format.valid = false;
            return format;
        }
    }

    // The text section: the fourth, or else the one with "@"; a lone section of literal text serves
    // text as well as numbers.
    auto isText = [](const Section& s) { return s.kind == SectionKind::Text; };
    // With four sections, the fourth is moved out as the text section whatever it holds, then must
    // be text, literal or General.
    if (sections.size() == 4) {
        format.textSection = std::move(sections.back());
        sections.pop_back();
        format.hasTextSection = true;
        SectionKind kind = format.textSection.kind;
        if (kind != SectionKind::Text && kind != SectionKind::Literal && kind != SectionKind::General) {
            format.valid = false;
            return format;
        }
    } else if (auto text = std::find_if(sections.begin(), sections.end(), isText); text != sections.end()) {
        format.textSection = std::move(*text);
        sections.erase(text);
        format.hasTextSection = true;
    } else if (sections.size() == 1 && sections[0].kind == SectionKind::Literal) {
        // Copied, not moved, so the lone literal section also stays as the number section.
        format.textSection = sections[0];
        format.hasTextSection = true;
    }
    // A second "@" section, or one before the fourth of four sections, makes the format invalid.
    if (std::any_of(sections.begin(), sections.end(), isText)) {
        format.valid = false;
        return format;
    }

    // conditional is true when any number section carries a condition.
    format.conditional = std::any_of(sections.begin(), sections.end(),
                                     [](const Section& s) { return s.condition.op != Condition::Op::None; });
    if (!format.conditional) {
        // One section serves every number and signs the negative ones; with two or three, the second
        // section is written for negative numbers and shows their magnitude only.
        if (sections.size() == 1) {
            // Sections of a two- or three-part code keep autoMinus as constructed.
            sections[0].autoMinus = true;
        }
    } else {
        using Op = Condition::Op;
        if (sections[0].condition.op == Op::None) {
            // An unconditioned first section of a conditional code takes the numbers above 0.
            sections[0].condition = {Op::Greater, 0};
        }
        if (sections.size() == 1) {
            sections.push_back(GeneralSection());  // numbers that meet no condition
        }
        if (sections.size() == 2) {
            Section& first = sections[0];
            Section& second = sections[1];
            first.autoMinus = ShowsMinus(first.condition);
            if (second.condition.op != Op::None) {
                second.autoMinus = ShowsMinus(second.condition);
            } else {
                const Condition& c = first.condition;
                // The unconditioned second section gets every number the first rejects.
                // "[>=100]0;0.00" leaves it all numbers below 100, negatives included, so it keeps
                // the sign. With [>-5] it gets only numbers at or below -5, and the sign is left
                // out.
                second.autoMinus =
                    c.op == Op::Equal || (c.operand >= 0 && (c.op == Op::Greater || c.op == Op::GreaterEqual));
            }
        } else {
            for (Section& section : sections) {
                // With three sections, each keeps the sign unless its own condition admits only
                // negatives; an unconditioned one keeps it.
                section.autoMinus = ShowsMinus(section.condition);
            }
        }
    }
    format.numberSections = std::move(sections);
    // plainNumbers needs an unconditional format whose every number section shows plain numbers.
    format.plainNumbers = !format.conditional && std::all_of(format.numberSections.begin(), format.numberSections.end(),
                                                             [](const Section& s) { return ShowsPlainNumbers(s); });
    return format;
}

}  // namespace host::numfmt
