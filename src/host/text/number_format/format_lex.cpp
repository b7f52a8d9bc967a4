// Characters of a format code into raw tokens: quotes, escapes, brackets, date letters, placeholders.
#include "host/text/number_format/format_lex.h"

#include <algorithm>
#include <charconv>

namespace host::numfmt {

namespace {

// Lowers ASCII letters only. Bytes of multi-byte UTF-8 characters pass through unchanged, so they
// never match a format letter.
char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Only the code side is lowered, so word must be given in lowercase. The length test returns false
// when fewer than word.size() characters remain. It needs at <= code.size() so the subtraction
// does not wrap.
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
    // The lead byte gives the length, for example 0xE2 gives 3. A stray continuation byte (below
    // 0xC0) counts as 1, so a malformed code still moves forward.
    size_t length = lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    // A sequence cut off at the end of the code is clamped to the bytes that are left.
    return std::min(length, code.size() - at);
}

// Joins adjacent literal text into one token, so "x"\y gives a single Literal "xy". Empty text, as
// from "", adds nothing.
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

// count holds the run length of a date code or an elapsed bracket. c holds the character or the
// letter of the token.
void Add(RawSection& section, RawKind kind, char c = 0, int count = 0) {
    Raw raw;
    raw.kind = kind;
    raw.c = c;
    raw.count = count;
    section.tokens.push_back(std::move(raw));
}

// text is never empty here, because ParseBracket returns early on empty content, so text[0] is in
// range. The two-character operators are tested first so that "<=5" is not read as "<" followed by
// "=5".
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
    // std::from_chars does not accept a leading '+', so it is skipped here. With the blanks
    // trimmed on both sides, "[>= +10 ]" reads as GreaterEqual 10.
    if (i < end && text[i] == '+') {
        ++i;
    }
    auto result = std::from_chars(text.data() + i, text.data() + end, condition.operand);
    // The number must fill the whole rest of the text. "[<5x]" or a bare "[<]" fails, and that
    // fails the whole code.
    return result.ec == std::errc() && result.ptr == text.data() + end;
}

// [...]: a condition, a colour, a currency or locale tag, or an elapsed-time code.
bool ParseBracket(std::string_view content, RawSection& section) {
    // "[]" is accepted and adds nothing.
    if (content.empty()) {
        return true;
    }
    if (content[0] == '$') {
        // [$€-407]: the symbol is shown, the locale after the dash is not.
        std::string_view symbol = content.substr(1);
        // When there is no dash, find returns npos and substr keeps the whole symbol. So
        // "[$€-407]" shows "€" and "[$USD]" shows "USD".
        symbol = symbol.substr(0, symbol.find('-'));
        AddLiteral(section, symbol);
        return true;
    }
    char first = Lower(content[0]);
    if (first == 'h' || first == 'm' || first == 's') {
        // The bracket is elapsed time only when every letter is the same one, in either case.
        // "[hh]" gives Elapsed 'h' with count 2. "[hm]" does not qualify and is ignored like a
        // colour.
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

// Characters that are a token by themselves.
bool SingleCharacterKind(char c, RawKind& kind) {
    // The digits 1 to 9 become Digit tokens, as in a fixed denominator such as "?/16". kind is set
    // to Digit even when the function returns false, but the caller ignores kind in that case.
    switch (c) {
        case '0':
        case '#':
        case '?':
            kind = RawKind::Placeholder;
            return true;
        case '.':
            kind = RawKind::Point;
            return true;
        case ',':
            kind = RawKind::Comma;
            return true;
        case '%':
            kind = RawKind::Percent;
            return true;
        case '/':
            kind = RawKind::Slash;
            return true;
        case '@':
            kind = RawKind::At;
            return true;
        default:
            kind = RawKind::Digit;
            return c >= '1' && c <= '9';
    }
}

}  // namespace

// Each ';' opens a new section, so "0;;" gives three sections and the last one is empty. The
// function returns false on an unclosed quote, an unclosed bracket or a bracket that does not
// parse. In that case sections keeps whatever was read before the failure.
bool LexFormat(std::string_view code, std::vector<RawSection>& sections) {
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
                // The quotes themselves are dropped, and only the text between them becomes
                // literal.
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
                // At the end of the code these escapes take nothing more. A trailing '\' adds
                // nothing and a trailing '_' adds no blank. Otherwise the next whole UTF-8
                // character is consumed.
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
            default:
                break;
        }
        // Single characters are tested before the letter rules. An 'e' not followed by '+' or '-',
        // or an 'a' that starts neither AM/PM nor A/P, falls through to literal text.
        if (RawKind kind; SingleCharacterKind(c, kind)) {
            Add(section, kind, c);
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
            // The two letters are kept as written. "a/P" stores "aP", so the case shown follows
            // the code.
            section.tokens.back().text = {code[i], code[i + 2]};
            i += 3;
        } else if (lower == 'e' && i + 1 < code.size() && (code[i + 1] == '+' || code[i + 1] == '-')) {
            Add(section, RawKind::Exponent);
            // The token records whether a '+' was written and the letter's case, so LiteralText
            // can rebuild "E+" or "e-".
            section.tokens.back().plus = code[i + 1] == '+';
            section.tokens.back().text = std::string(1, c);
            i += 2;
        } else if (lower == 'b' && i + 1 < code.size() && (code[i + 1] == '1' || code[i + 1] == '2')) {
            i += 2;  // calendar switch: Gregorian is all this renderer knows
        } else {
            // Any other character is copied whole, so a multi-byte UTF-8 character is never split.
            size_t length = CharLength(code, i);
            AddLiteral(section, code.substr(i, length));
            i += length;
        }
    }
    return true;
}

// Gives the source text of a token that must show as plain text. General, DateCode, Elapsed, AmPm
// and AP give an empty string.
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

}  // namespace host::numfmt
