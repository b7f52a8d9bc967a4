// Format codes into sections: first a lexer that knows the code's characters, then one compiler per
// kind of section that gives every placeholder its role and place.
#include <algorithm>
#include <charconv>
#include <cstddef>

#include "host/xlsx/format_compiled.h"

namespace host::xlsx {

namespace {

// The spreadsheet application accepts codes of 255 characters; anything far longer is not a format.
constexpr size_t kMaxCodeLength = 1024;
constexpr int kMaxDenominatorDigits = 9;

enum class RawKind : uint8_t {
    Literal,
    Placeholder,  // 0 # ?
    Digit,        // 1 to 9
    Point,
    Comma,
    Percent,
    Slash,
    Exponent,
    At,
    General,
    DateCode,  // c = y m d h s, count = run length
    AmPm,
    AP,
    Elapsed,  // c = h m s, count = letters
};

struct Raw {
    RawKind kind = RawKind::Literal;
    char c = 0;
    int count = 0;
    bool plus = false;
    std::string text;
};

struct RawSection {
    std::vector<Raw> tokens;
    Condition condition;
};

char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool StartsWithNoCase(std::string_view code, size_t at, std::string_view word) {
    if (code.size() - at < word.size()) {
        return false;
    }
    for (size_t i = 0; i < word.size(); ++i) {
        if (Lower(code[at + i]) != word[i]) {
            return false;
        }
    }
    return true;
}

// Bytes of the UTF-8 character that starts at code[at], never past the end.
size_t CharLength(std::string_view code, size_t at) {
    auto lead = static_cast<unsigned char>(code[at]);
    size_t length = lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    return std::min(length, code.size() - at);
}

void AddLiteral(RawSection& section, std::string_view text) {
    if (text.empty()) {
        return;
    }
    if (!section.tokens.empty() && section.tokens.back().kind == RawKind::Literal) {
        section.tokens.back().text += text;
        return;
    }
    Raw raw;
    raw.text = std::string(text);
    section.tokens.push_back(std::move(raw));
}

void Add(RawSection& section, RawKind kind, char c = 0, int count = 0) {
    Raw raw;
    raw.kind = kind;
    raw.c = c;
    raw.count = count;
    section.tokens.push_back(std::move(raw));
}

bool ParseCondition(std::string_view text, Condition& condition) {
    size_t i = 0;
    auto skipBlanks = [&] {
        while (i < text.size() && text[i] == ' ') {
            ++i;
        }
    };
    using Op = Condition::Op;
    if (text.substr(0, 2) == "<=") {
        condition.op = Op::LessEqual, i = 2;
    } else if (text.substr(0, 2) == ">=") {
        condition.op = Op::GreaterEqual, i = 2;
    } else if (text.substr(0, 2) == "<>") {
        condition.op = Op::NotEqual, i = 2;
    } else if (text[0] == '<') {
        condition.op = Op::Less, i = 1;
    } else if (text[0] == '>') {
        condition.op = Op::Greater, i = 1;
    } else if (text[0] == '=') {
        condition.op = Op::Equal, i = 1;
    } else {
        return false;
    }
    skipBlanks();
    size_t end = text.size();
    while (end > i && text[end - 1] == ' ') {
        --end;
    }
    if (i < end && text[i] == '+') {
        ++i;
    }
    auto result = std::from_chars(text.data() + i, text.data() + end, condition.operand);
    return result.ec == std::errc() && result.ptr == text.data() + end;
}

// [...]: a condition, a colour, a currency or locale tag, or an elapsed-time code.
bool ParseBracket(std::string_view content, RawSection& section) {
    if (content.empty()) {
        return true;
    }
    if (content[0] == '$') {
        // [$€-407]: the symbol is shown, the locale after the dash is not.
        std::string_view symbol = content.substr(1);
        symbol = symbol.substr(0, symbol.find('-'));
        AddLiteral(section, symbol);
        return true;
    }
    char first = Lower(content[0]);
    if (first == 'h' || first == 'm' || first == 's') {
        bool same = std::all_of(content.begin(), content.end(), [&](char c) { return Lower(c) == first; });
        if (same) {
            Add(section, RawKind::Elapsed, first, static_cast<int>(content.size()));
            return true;
        }
    }
    if (first == '<' || first == '>' || first == '=') {
        return ParseCondition(content, section.condition);
    }
    // Colours and tags such as [DBNum1] change nothing in the text.
    return true;
}

bool Lex(std::string_view code, std::vector<RawSection>& sections) {
    sections.emplace_back();
    for (size_t i = 0; i < code.size();) {
        RawSection& section = sections.back();
        char c = code[i];
        char lower = Lower(c);
        switch (c) {
            case ';':
                sections.emplace_back();
                ++i;
                continue;
            case '"': {
                size_t end = code.find('"', i + 1);
                if (end == std::string_view::npos) {
                    return false;
                }
                AddLiteral(section, code.substr(i + 1, end - i - 1));
                i = end + 1;
                continue;
            }
            case '\\':
            case '_':
            case '*': {
                size_t next = i + 1;
                size_t length = next < code.size() ? CharLength(code, next) : 0;
                if (c == '\\') {
                    AddLiteral(section, code.substr(next, length));
                } else if (c == '_' && length != 0) {
                    AddLiteral(section, " ");  // as wide as the character: one blank
                }
                // '*' repeats its character to fill the column; the text shows no filler.
                i = next + length;
                continue;
            }
            case '[': {
                size_t end = code.find(']', i + 1);
                if (end == std::string_view::npos || !ParseBracket(code.substr(i + 1, end - i - 1), section)) {
                    return false;
                }
                i = end + 1;
                continue;
            }
            case '0':
            case '#':
            case '?':
                Add(section, RawKind::Placeholder, c);
                ++i;
                continue;
            case '.':
                Add(section, RawKind::Point);
                ++i;
                continue;
            case ',':
                Add(section, RawKind::Comma);
                ++i;
                continue;
            case '%':
                Add(section, RawKind::Percent);
                ++i;
                continue;
            case '/':
                Add(section, RawKind::Slash);
                ++i;
                continue;
            case '@':
                Add(section, RawKind::At);
                ++i;
                continue;
            default:
                break;
        }
        if (c >= '1' && c <= '9') {
            Add(section, RawKind::Digit, c);
            ++i;
        } else if (lower == 'g' && StartsWithNoCase(code, i, "general")) {
            Add(section, RawKind::General);
            i += 7;
        } else if (lower == 'y' || lower == 'm' || lower == 'd' || lower == 'h' || lower == 's') {
            size_t end = i;
            while (end < code.size() && Lower(code[end]) == lower) {
                ++end;
            }
            Add(section, RawKind::DateCode, lower, static_cast<int>(end - i));
            i = end;
        } else if (lower == 'a' && StartsWithNoCase(code, i, "am/pm")) {
            Add(section, RawKind::AmPm);
            i += 5;
        } else if (lower == 'a' && StartsWithNoCase(code, i, "a/p")) {
            Add(section, RawKind::AP);
            section.tokens.back().text = {code[i], code[i + 2]};
            i += 3;
        } else if (lower == 'e' && i + 1 < code.size() && (code[i + 1] == '+' || code[i + 1] == '-')) {
            Add(section, RawKind::Exponent);
            section.tokens.back().plus = code[i + 1] == '+';
            section.tokens.back().text = std::string(1, c);
            i += 2;
        } else if (lower == 'b' && i + 1 < code.size() && (code[i + 1] == '1' || code[i + 1] == '2')) {
            i += 2;  // calendar switch: Gregorian is all this renderer knows
        } else {
            size_t length = CharLength(code, i);
            AddLiteral(section, code.substr(i, length));
            i += length;
        }
    }
    return true;
}

// The text a token stands for where it has no meaning of its own.
std::string LiteralText(const Raw& raw) {
    switch (raw.kind) {
        case RawKind::Literal:
            return raw.text;
        case RawKind::Placeholder:
        case RawKind::Digit:
            return std::string(1, raw.c);
        case RawKind::Point:
            return ".";
        case RawKind::Comma:
            return ",";
        case RawKind::Percent:
            return "%";
        case RawKind::Slash:
            return "/";
        case RawKind::Exponent:
            return raw.text + (raw.plus ? "+" : "-");
        case RawKind::At:
            return "@";
        default:
            return {};
    }
}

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

bool IsDateOrTime(TokenKind kind) {
    return kind >= TokenKind::Year2 && kind <= TokenKind::ElapsedSeconds;
}

bool CompileDateTime(const std::vector<Raw>& raws, Section& section) {
    section.kind = SectionKind::DateTime;
    std::vector<size_t> undecided;  // m and mm: month, or minute next to an hour or a second
    bool calendar = false;
    for (size_t i = 0; i < raws.size(); ++i) {
        const Raw& raw = raws[i];
        switch (raw.kind) {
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
            case RawKind::Placeholder:
            case RawKind::At:
            case RawKind::General:
                return false;
            case RawKind::DateCode: {
                int n = raw.count;
                switch (raw.c) {
                    case 'y':
                        Push(section, n <= 2 ? TokenKind::Year2 : TokenKind::Year4);
                        calendar = true;
                        break;
                    case 'd':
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
                        if (n <= 2) {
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
            calendar = true;
        }
    }
    bool clock = std::any_of(section.tokens.begin(), section.tokens.end(), [](const Token& t) {
        return IsDateOrTime(t.kind) && t.kind != TokenKind::ElapsedHours && t.kind != TokenKind::ElapsedMinutes &&
               t.kind != TokenKind::ElapsedSeconds;
    });
    section.elapsedOnly = !calendar && !clock;
    return true;
}

// Numbers, scientific notation and fractions.
bool CompileNumber(const std::vector<Raw>& raws, Section& section) {
    auto placeholderAfter = [&](size_t at) {
        return std::any_of(raws.begin() + static_cast<ptrdiff_t>(at) + 1, raws.end(),
                           [](const Raw& r) { return r.kind == RawKind::Placeholder; });
    };
    auto placeholderBefore = [&](size_t at) {
        return std::any_of(raws.begin(), raws.begin() + static_cast<ptrdiff_t>(at),
                           [](const Raw& r) { return r.kind == RawKind::Placeholder; });
    };
    size_t none = raws.size();
    size_t exponentAt = none;
    size_t pointAt = none;
    size_t slashAt = none;
    for (size_t i = 0; i < raws.size(); ++i) {
        if (raws[i].kind == RawKind::Exponent && exponentAt == none && placeholderAfter(i)) {
            exponentAt = i;
        } else if (raws[i].kind == RawKind::Point && pointAt == none && exponentAt == none) {
            pointAt = i;
        }
    }
    if (exponentAt == none && pointAt == none) {
        for (size_t i = 0; i < raws.size() && slashAt == none; ++i) {
            if (raws[i].kind == RawKind::Slash && placeholderBefore(i)) {
                auto next = std::find_if(raws.begin() + static_cast<ptrdiff_t>(i) + 1, raws.end(), [](const Raw& r) {
                    return r.kind == RawKind::Placeholder || r.kind == RawKind::Digit;
                });
                if (next != raws.end()) {
                    slashAt = i;
                }
            }
        }
    }

    if (slashAt != none) {
        section.kind = SectionKind::Fraction;
        // The numerator is the run of placeholders nearest before the slash; the integer part is every
        // placeholder before it. The denominator is the run after the slash.
        size_t numEnd = slashAt;
        while (raws[numEnd - 1].kind != RawKind::Placeholder) {
            --numEnd;
        }
        size_t numBegin = numEnd - 1;
        while (numBegin > 0 && raws[numBegin - 1].kind == RawKind::Placeholder) {
            --numBegin;
        }
        size_t denBegin = slashAt + 1;
        while (raws[denBegin].kind != RawKind::Placeholder && raws[denBegin].kind != RawKind::Digit) {
            ++denBegin;
        }
        size_t denEnd = denBegin;
        while (denEnd < raws.size() &&
               (raws[denEnd].kind == RawKind::Placeholder || raws[denEnd].kind == RawKind::Digit)) {
            ++denEnd;
        }
        size_t intBegin = none;
        size_t intEnd = none;
        for (size_t i = 0; i < numBegin; ++i) {
            if (raws[i].kind == RawKind::Placeholder) {
                intBegin = std::min(intBegin, i);
                intEnd = i + 1;
            }
        }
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
                Push(section, TokenKind::IntDigit, raw.c, 0, region);
            } else if (region == Region::Numerator) {
                section.numHasZero |= raw.c == '0';
                section.numHasBlank |= raw.c == '?';
                Push(section, TokenKind::NumDigit, raw.c, static_cast<int>(numEnd - i), region);
            } else if (region == Region::Denominator) {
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
    } else {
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
                    if (!seenPlaceholder) {
                        PushLiteral(section, ",");
                        break;
                    }
                    // A comma between digits groups thousands; commas after the last digit divide by 1000.
                    size_t end = i;
                    while (end < raws.size() && raws[end].kind == RawKind::Comma) {
                        ++end;
                    }
                    bool digitFollows = end < raws.size() && raws[end].kind == RawKind::Placeholder;
                    if (digitFollows) {
                        section.grouping |= part == Part::Integer;
                    } else if (part != Part::Exponent) {
                        section.scale -= 3 * static_cast<int>(end - i);
                    }
                    i = end - 1;
                    break;
                }
                case RawKind::Percent:
                    section.scale += 2;
                    PushLiteral(section, "%");
                    break;
                default:
                    PushLiteral(section, LiteralText(raw));
                    break;
            }
        }
    }
    // Integer, mantissa, exponent and numerator places count from the right.
    int intPlace = section.intCount;
    int expPlace = section.expCount;
    for (Token& token : section.tokens) {
        if (token.kind == TokenKind::IntDigit) {
            token.index = intPlace--;
        } else if (token.kind == TokenKind::ExpDigit) {
            token.index = expPlace--;
        }
    }
    return true;
}

bool CompileSection(const RawSection& raw, Section& section) {
    section.condition = raw.condition;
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
    if (at) {
        if (placeholder || general) {
            return false;
        }
        section.kind = SectionKind::Text;
        for (const Raw& token : raw.tokens) {
            if (token.kind == RawKind::At) {
                Push(section, TokenKind::TextValue);
            } else {
                PushLiteral(section, LiteralText(token));
            }
        }
        return true;
    }
    if (general) {
        if (placeholder) {
            return false;
        }
        section.kind = SectionKind::General;
        for (const Raw& token : raw.tokens) {
            if (token.kind == RawKind::General) {
                Push(section, TokenKind::General);
            } else {
                PushLiteral(section, LiteralText(token));
            }
        }
        return true;
    }
    if (placeholder) {
        return CompileNumber(raw.tokens, section);
    }
    section.kind = SectionKind::Literal;
    for (const Raw& token : raw.tokens) {
        PushLiteral(section, LiteralText(token));
    }
    return true;
}

// Whether a section chosen by its condition still shows the sign of a negative number: not when the
// condition admits only negative numbers, whose section is written for them.
bool ShowsMinus(const Condition& condition) {
    using Op = Condition::Op;
    bool onlyNegative = (condition.operand < 0 &&
                         (condition.op == Op::Less || condition.op == Op::LessEqual || condition.op == Op::Equal)) ||
                        (condition.operand == 0 && condition.op == Op::Less);
    return !onlyNegative;
}

Section GeneralSection() {
    Section section;
    section.kind = SectionKind::General;
    Push(section, TokenKind::General);
    return section;
}

}  // namespace

bool Condition::Holds(double value) const {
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
    if (code.empty() || code.size() > kMaxCodeLength || !Lex(code, raws) || raws.size() > 4) {
        format.valid = false;
        return format;
    }
    std::vector<Section> sections(raws.size());
    for (size_t i = 0; i < raws.size(); ++i) {
        if (!CompileSection(raws[i], sections[i])) {
            format.valid = false;
            return format;
        }
    }

    // The text section: the fourth, or else the one with "@"; a lone section of literal text serves
    // text as well as numbers.
    auto isText = [](const Section& s) { return s.kind == SectionKind::Text; };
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
        format.textSection = sections[0];
        format.hasTextSection = true;
    }
    if (std::any_of(sections.begin(), sections.end(), isText)) {
        format.valid = false;
        return format;
    }

    format.conditional = std::any_of(sections.begin(), sections.end(),
                                     [](const Section& s) { return s.condition.op != Condition::Op::None; });
    if (!format.conditional) {
        // One section serves every number and signs the negative ones; with two or three, the second
        // section is written for negative numbers and shows their magnitude only.
        if (sections.size() == 1) {
            sections[0].autoMinus = true;
        }
    } else {
        using Op = Condition::Op;
        if (sections[0].condition.op == Op::None) {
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
                second.autoMinus =
                    c.op == Op::Equal || (c.operand >= 0 && (c.op == Op::Greater || c.op == Op::GreaterEqual));
            }
        } else {
            for (Section& section : sections) {
                section.autoMinus = ShowsMinus(section.condition);
            }
        }
    }
    format.numberSections = std::move(sections);
    return format;
}

}  // namespace host::xlsx
