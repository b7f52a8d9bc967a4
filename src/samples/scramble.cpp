#include "samples/scramble.h"

#include <vector>

namespace samples {

namespace {

void AppendLatin1(std::string& out, unsigned code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

bool IsContinuation(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}

// The character codes of a stored text read as UTF-8. Characters beyond Latin-1 become '?' as a
// one-byte code page would have them; stray bytes stand for themselves.
std::vector<unsigned> Latin1Codes(std::string_view stored) {
    std::vector<unsigned> codes;
    codes.reserve(stored.size());
    size_t i = 0;
    while (i < stored.size()) {
        auto lead = static_cast<unsigned char>(stored[i]);
        size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 1;
        bool complete = i + length <= stored.size();
        for (size_t k = 1; complete && k < length; ++k) {
            complete = IsContinuation(static_cast<unsigned char>(stored[i + k]));
        }
        if (lead < 0x80 || lead > 0xF4 || !complete) {
            codes.push_back(lead);
            ++i;
        } else if (length == 2) {
            unsigned code = ((lead & 0x1Fu) << 6) | (static_cast<unsigned char>(stored[i + 1]) & 0x3Fu);
            codes.push_back(code <= 0xFF ? code : '?');
            i += 2;
        } else {
            codes.push_back('?');
            i += length;
        }
    }
    return codes;
}

// A key without bytes, or with a NUL that would leave its character unchanged, is not used.
std::string_view UsableKey(std::string_view key) {
    return key.empty() || key.find('\0') != std::string_view::npos ? kDefaultScrambleKey : key;
}

}  // namespace

std::string Scramble(std::string_view text, std::string_view key) {
    key = UsableKey(key);
    std::string stored;
    stored.reserve(text.size() * 2);
    for (size_t i = 0; i < text.size(); ++i) {
        unsigned code = static_cast<unsigned char>(text[i]) + static_cast<unsigned char>(key[i % key.size()]);
        if (code > 255) {
            code -= 255;
        }
        AppendLatin1(stored, code);
    }
    return stored;
}

std::string Unscramble(std::string_view stored, std::string_view key) {
    key = UsableKey(key);
    std::vector<unsigned> codes = Latin1Codes(stored);
    std::string text;
    text.reserve(codes.size());
    for (size_t i = 0; i < codes.size(); ++i) {
        int code = static_cast<int>(codes[i]) - static_cast<unsigned char>(key[i % key.size()]);
        if (code < 1) {
            code += 255;
        }
        text += static_cast<char>(code);
    }
    return text;
}

}  // namespace samples
