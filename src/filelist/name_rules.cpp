#include "filelist/name_rules.h"

#include <locale.h>
#include <wctype.h>

namespace filelist {

namespace {

char32_t Undecodable(unsigned char byte) {
    return kUndecodable + byte;
}

// NextCharacter with the common case, ASCII, done in place.
inline char32_t Step(std::string_view text, size_t& position) {
    auto byte = static_cast<unsigned char>(text[position]);
    if (byte < 0x80) {
        ++position;
        return byte;
    }
    return NextCharacter(text, position);
}

// Case mapping for every Unicode letter, independent of the user's locale.
locale_t CaseLocale() {
    static const locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    return locale;
}

inline char32_t Upper(char32_t c) {
    if (c < 0x80) {
        return (c >= 'a' && c <= 'z') ? c - ('a' - 'A') : c;
    }
    if (c >= kUndecodable || CaseLocale() == static_cast<locale_t>(nullptr)) {
        return c;
    }
    return static_cast<char32_t>(towupper_l(static_cast<wint_t>(c), CaseLocale()));
}

bool Matches(std::string_view name, std::string_view pattern) {
    size_t n = 0;
    size_t p = 0;
    size_t starPattern = std::string_view::npos;  // just after the last '*' seen
    size_t starName = 0;                          // where that '*' currently stops
    while (n < name.size()) {
        if (p < pattern.size()) {
            size_t nextP = p;
            char32_t pc = Step(pattern, nextP);
            if (pc == '*') {
                starPattern = p = nextP;
                starName = n;
                continue;
            }
            size_t nextN = n;
            char32_t nc = Step(name, nextN);
            if (pc == '?' || Upper(pc) == Upper(nc)) {
                p = nextP;
                n = nextN;
                continue;
            }
        }
        if (starPattern == std::string_view::npos) {
            return false;
        }
        Step(name, starName);
        n = starName;
        p = starPattern;
    }
    while (p < pattern.size() && pattern[p] == '*') {
        ++p;
    }
    return p == pattern.size();
}

}  // namespace

char32_t NextCharacter(std::string_view text, size_t& position) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    unsigned char lead = byte(position);
    if (lead < 0x80) {
        ++position;
        return lead;
    }
    size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
    if (length == 0 || lead > 0xF4 || position + length > text.size()) {
        ++position;
        return Undecodable(lead);
    }
    char32_t c = lead & (0x7F >> length);
    for (size_t i = 1; i < length; ++i) {
        unsigned char next = byte(position + i);
        if ((next & 0xC0) != 0x80) {
            ++position;
            return Undecodable(lead);
        }
        c = (c << 6) | (next & 0x3F);
    }
    static constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (c < kSmallest[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        ++position;
        return Undecodable(lead);
    }
    position += length;
    return c;
}

size_t CharacterCount(std::string_view text) {
    size_t count = 0;
    for (size_t i = 0; i < text.size(); ++count) {
        Step(text, i);
    }
    return count;
}

bool MatchesWildcard(std::string_view name, std::string_view pattern) {
    if (Matches(name, pattern)) {
        return true;
    }
    return pattern.ends_with(".*") && Matches(name, pattern.substr(0, pattern.size() - 2));
}

std::string NameOrderKey(std::string_view name) {
    std::string key;
    key.reserve(name.size());
    for (size_t i = 0; i < name.size();) {
        char32_t c = Upper(Step(name, i));
        // UTF-8 keeps the order of code points in the order of bytes; undecodable bytes, above
        // Unicode's range, take the same four-byte form and so sort after every character.
        if (c < 0x80) {
            key += static_cast<char>(c);
        } else if (c < 0x800) {
            key += static_cast<char>(0xC0 | (c >> 6));
            key += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            key += static_cast<char>(0xE0 | (c >> 12));
            key += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            key += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            key += static_cast<char>(0xF0 | (c >> 18));
            key += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            key += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            key += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return key;
}

bool NameOrderLess(std::string_view left, std::string_view right) {
    int order = NameOrderKey(left).compare(NameOrderKey(right));
    return order != 0 ? order < 0 : left < right;
}

}  // namespace filelist
