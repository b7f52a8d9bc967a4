#include "convert/numeric_text.h"

#include <charconv>
#include <cstdint>
#include <string>

namespace convert {

namespace {

constexpr std::string_view kBlanks[] = {" ", "\t", "\n", "\r", "\xC2\xA0", "\xE2\x80\xAF"};

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

bool TakePrefix(std::string_view& text, std::string_view prefix) {
    if (prefix.empty() || text.substr(0, prefix.size()) != prefix) {
        return false;
    }
    text.remove_prefix(prefix.size());
    return true;
}

bool TakeSuffix(std::string_view& text, std::string_view suffix) {
    if (suffix.empty() || text.size() < suffix.size() || text.substr(text.size() - suffix.size()) != suffix) {
        return false;
    }
    text.remove_suffix(suffix.size());
    return true;
}

// How long the blank at the front (or back) of text is; 0 if none. No blank begins (or ends) another.
size_t BlankAtFront(std::string_view text) {
    for (std::string_view blank : kBlanks) {
        if (text.starts_with(blank)) {
            return blank.size();
        }
    }
    return 0;
}

size_t BlankAtBack(std::string_view text) {
    for (std::string_view blank : kBlanks) {
        if (text.ends_with(blank)) {
            return blank.size();
        }
    }
    return 0;
}

bool MayBeBlank(char c) {
    return static_cast<unsigned char>(c) <= ' ' || static_cast<unsigned char>(c) >= 0x80;
}

void TrimBlanks(std::string_view& text) {
    // Most texts have no blank at either end: their end bytes are plain marks.
    while (!text.empty() && MayBeBlank(text.front())) {
        size_t size = BlankAtFront(text);
        if (size == 0) {
            break;
        }
        text.remove_prefix(size);
    }
    while (!text.empty() && MayBeBlank(text.back())) {
        size_t size = BlankAtBack(text);
        if (size == 0) {
            break;
        }
        text.remove_suffix(size);
    }
}

std::optional<double> ReadRadix(std::string_view digits, int radix) {
    if (digits.empty() || digits.size() > 22) {
        return std::nullopt;
    }
    uint64_t value = 0;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value, radix);
    if (error != std::errc() || end != digits.data() + digits.size()) {
        return std::nullopt;
    }
    return static_cast<double>(value);
}

// Sign, parentheses and currency around the digits, from both ends.
struct Decorations {
    bool negative = false;
    bool sign = false;
    bool openParen = false;
    bool closeParen = false;
    bool currency = false;
};

bool PeelFront(std::string_view& text, Decorations& found, const host::NumberLocale& locale) {
    TrimBlanks(text);
    if (!found.currency && TakePrefix(text, locale.currency)) {
        return found.currency = true;
    }
    if (!found.sign && !found.openParen && !text.empty() && (text.front() == '+' || text.front() == '-')) {
        found.negative = text.front() == '-';
        text.remove_prefix(1);
        return found.sign = true;
    }
    if (!found.sign && !found.openParen && TakePrefix(text, "(")) {
        return found.openParen = true;
    }
    return false;
}

bool PeelBack(std::string_view& text, Decorations& found, const host::NumberLocale& locale) {
    TrimBlanks(text);
    if (!found.currency && TakeSuffix(text, locale.currency)) {
        return found.currency = true;
    }
    if (!found.sign && !found.openParen && !text.empty() && (text.back() == '+' || text.back() == '-')) {
        found.negative = text.back() == '-';
        text.remove_suffix(1);
        return found.sign = true;
    }
    if (found.openParen && !found.closeParen && TakeSuffix(text, ")")) {
        return found.closeParen = true;
    }
    return false;
}

// digits [groups] [decimal digits] [exponent], rewritten as plain ASCII for from_chars.
bool ReadCore(std::string_view text, const host::NumberLocale& locale, std::string& out) {
    size_t mantissaDigits = 0;
    size_t groupDigits = 0;
    bool grouped = false;
    while (!text.empty()) {
        if (IsDigit(text.front())) {
            out += text.front();
            text.remove_prefix(1);
            ++mantissaDigits;
            ++groupDigits;
        } else if (!locale.group.empty() && text.substr(0, locale.group.size()) == locale.group &&
                   locale.group != locale.decimal) {
            if (groupDigits == 0 || (grouped ? groupDigits != 3 : groupDigits > 3)) {
                return false;
            }
            grouped = true;
            groupDigits = 0;
            text.remove_prefix(locale.group.size());
        } else {
            break;
        }
    }
    if (grouped && groupDigits != 3) {
        return false;
    }
    if (TakePrefix(text, locale.decimal)) {
        out += '.';
        while (!text.empty() && IsDigit(text.front())) {
            out += text.front();
            text.remove_prefix(1);
            ++mantissaDigits;
        }
    }
    if (mantissaDigits == 0) {
        return false;
    }
    if (!text.empty() && (text.front() == 'E' || text.front() == 'e' || text.front() == 'D' || text.front() == 'd')) {
        out += 'e';
        text.remove_prefix(1);
        if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
            out += text.front();
            text.remove_prefix(1);
        }
        size_t exponentDigits = 0;
        while (!text.empty() && IsDigit(text.front())) {
            out += text.front();
            text.remove_prefix(1);
            ++exponentDigits;
        }
        if (exponentDigits == 0) {
            return false;
        }
    }
    return text.empty();
}

}  // namespace

std::optional<double> ReadShownNumber(std::string_view text, const host::NumberLocale& locale) {
    TrimBlanks(text);
    if (text.size() > 2 && text[0] == '&') {
        char radix = text[1];
        if (radix == 'H' || radix == 'h') {
            return ReadRadix(text.substr(2), 16);
        }
        if (radix == 'O' || radix == 'o') {
            return ReadRadix(text.substr(2), 8);
        }
        return std::nullopt;
    }
    Decorations found;
    while (PeelFront(text, found, locale)) {
    }
    while (PeelBack(text, found, locale)) {
    }
    if (found.openParen != found.closeParen) {
        return std::nullopt;
    }
    std::string plain;
    if (found.negative || found.openParen) {
        plain += '-';
    }
    if (!ReadCore(text, locale, plain)) {
        return std::nullopt;
    }
    double value = 0;
    auto [end, error] = std::from_chars(plain.data(), plain.data() + plain.size(), value);
    if (error != std::errc() || end != plain.data() + plain.size()) {
        return std::nullopt;
    }
    return value;
}

bool ReadsPlainNumbers(const host::NumberLocale& locale) {
    const std::string& decimal = locale.decimal;
    const std::string& group = locale.group;
    const std::string& currency = locale.currency;
    constexpr std::string_view kMarks = "0123456789+-()&EeDd";
    auto has = [](std::string_view text, std::string_view characters) {
        return text.find_first_of(characters) != std::string_view::npos;
    };
    if (decimal.empty() || decimal == group || has(decimal, kMarks) || has(group, kMarks)) {
        return false;
    }
    // The group separator is tried first, so neither separator may begin the other.
    if (!group.empty() && (decimal.starts_with(group) || group.starts_with(decimal))) {
        return false;
    }
    // A plain number may end with the decimal separator ("5."), where blanks would be trimmed and a
    // currency sign peeled off; it starts with a digit or "-", which no currency sign may begin.
    for (std::string_view blank : kBlanks) {
        if (decimal.find(blank) != std::string::npos) {
            return false;
        }
    }
    return currency.empty() || (!has(currency, "0123456789") && currency[0] != '+' && currency[0] != '-' &&
                                currency[0] != '(' && !decimal.ends_with(currency));
}

}  // namespace convert
