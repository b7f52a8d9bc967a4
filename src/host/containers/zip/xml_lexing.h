// The lexing pieces of our own XML scanners (worksheet and content parts): names, white space,
// references and UTF-8, each checked as expat checks it. The scanners read only the well-formed
// markup writers produce; these say "no" to anything else, and the part goes to expat.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "host/text/utf8.h"

namespace host::xml {

inline constexpr char kSeparator = '\x01';  // as expat is told to join a name's parts
inline constexpr std::string_view kXmlNs = "http://www.w3.org/XML/1998/namespace";

// Bytes that stand for themselves in text: printable ASCII but for the given markup characters,
// tab and line feed. Everything else is looked at one by one.
constexpr std::array<bool, 256> PlainBytes(std::string_view special) {
    std::array<bool, 256> plain{};
    for (int c = 0x20; c < 0x80; ++c) {
        plain[c] = special.find(static_cast<char>(c)) == std::string_view::npos;
    }
    plain['\t'] = plain['\n'] = true;
    return plain;
}
inline constexpr std::array<bool, 256> kPlainText = PlainBytes("<&>");
inline constexpr std::array<bool, 256> kPlainValue = PlainBytes("<&\"'");

inline bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The ASCII part of XML names: anything beyond it the scanners leave to expat.
inline bool IsNameStart(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

// Looked up rather than compared: names are most of the bytes of markup.
constexpr std::array<bool, 256> NameChars() {
    std::array<bool, 256> name{};
    for (int c = 0; c < 128; ++c) {
        name[c] = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
                  c == '.';
    }
    return name;
}
inline constexpr std::array<bool, 256> kNameChars = NameChars();

inline bool IsNameChar(char c) {
    return kNameChars[static_cast<unsigned char>(c)];
}

// Code points a document may hold.
inline bool IsXmlChar(uint32_t code) {
    return code == 0x9 || code == 0xA || code == 0xD || (code >= 0x20 && code <= 0xD7FF) ||
           (code >= 0xE000 && code <= 0xFFFD) || (code >= 0x10000 && code <= 0x10FFFF);
}

// "#65" or "#x41" naming a character a document may hold.
inline std::optional<uint32_t> CharacterReference(std::string_view name) {
    if (name.size() < 2 || name[0] != '#') {
        return std::nullopt;
    }
    bool hex = name[1] == 'x';
    std::string_view digits = name.substr(hex ? 2 : 1);
    if (digits.empty()) {
        return std::nullopt;
    }
    uint32_t code = 0;
    for (char c : digits) {
        uint32_t digit = 0;
        if (c >= '0' && c <= '9') {
            digit = static_cast<uint32_t>(c - '0');
        } else if (hex && c >= 'a' && c <= 'f') {
            digit = static_cast<uint32_t>(c - 'a' + 10);
        } else if (hex && c >= 'A' && c <= 'F') {
            digit = static_cast<uint32_t>(c - 'A' + 10);
        } else {
            return std::nullopt;
        }
        code = code * (hex ? 16 : 10) + digit;
        if (code > 0x10FFFF) {
            return std::nullopt;
        }
    }
    return IsXmlChar(code) ? std::optional<uint32_t>(code) : std::nullopt;
}

// One of the five predefined entities or a character reference at doc[p] ("&"), appended to out
// decoded; p moves past it. False for anything else.
inline bool Reference(const char* doc, size_t& p, size_t end, std::string& out) {
    constexpr size_t kLongest = 12;  // "&#x0010FFFF;"
    size_t limit = std::min(end, p + kLongest);
    const void* semicolon = std::memchr(doc + p, ';', limit - p);
    if (!semicolon) {
        return false;
    }
    size_t close = static_cast<size_t>(static_cast<const char*>(semicolon) - doc);
    std::string_view name(doc + p + 1, close - p - 1);
    p = close + 1;
    if (name == "lt") {
        out += '<';
    } else if (name == "gt") {
        out += '>';
    } else if (name == "amp") {
        out += '&';
    } else if (name == "apos") {
        out += '\'';
    } else if (name == "quot") {
        out += '"';
    } else {
        std::optional<uint32_t> code = CharacterReference(name);
        if (!code) {
            return false;
        }
        AppendUtf8(out, *code);
    }
    return true;
}

// One multi-byte UTF-8 sequence of a character a document may hold at doc[p]; p moves past it.
inline bool Utf8(const char* doc, size_t& p, size_t end) {
    auto at = [doc](size_t i) { return static_cast<unsigned char>(doc[i]); };
    unsigned char lead = at(p);
    size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return false;
    }
    if (p + length > end || at(p + 1) < low || at(p + 1) > high) {
        return false;
    }
    for (size_t k = 2; k < length; ++k) {
        if ((at(p + k) & 0xC0) != 0x80) {
            return false;
        }
    }
    if (lead == 0xEF && at(p + 1) == 0xBF && at(p + 2) >= 0xBE) {
        return false;  // U+FFFE and U+FFFF
    }
    p += length;
    return true;
}

// A qualified name of ASCII letters, digits and "_-.", at most one colon inside it, at doc[p];
// p moves past it.
inline bool Name(const char* doc, size_t& p, size_t end, std::string_view& name) {
    size_t begin = p;
    if (p >= end || !IsNameStart(doc[p])) {
        return false;
    }
    ++p;
    bool colon = false;
    while (true) {
        while (p < end && IsNameChar(doc[p])) {
            ++p;
        }
        if (p < end && doc[p] == ':' && !colon && p + 1 < end && IsNameStart(doc[p + 1])) {
            colon = true;
            p += 2;
        } else {
            break;
        }
    }
    name = std::string_view(doc + begin, p - begin);
    return true;
}

inline void SkipSpace(const char* doc, size_t& p, size_t end) {
    while (p < end && IsSpace(doc[p])) {
        ++p;
    }
}

// A start tag's attributes through its ">" or "/>" (empty says which), each read by attribute(p)
// after the white space that must come before it.
template <typename ReadAttribute>
bool Attributes(const char* doc, size_t& p, size_t end, bool& empty, ReadAttribute&& attribute) {
    while (true) {
        size_t spaceBegin = p;
        SkipSpace(doc, p, end);
        if (p >= end) {
            return false;
        }
        if (doc[p] == '>') {
            ++p;
            return true;
        }
        if (doc[p] == '/') {
            empty = true;
            p += 2;
            return p <= end && doc[p - 1] == '>';
        }
        if (p == spaceBegin || !attribute(p)) {
            return false;
        }
    }
}

// After an attribute's name: "=" with white space around it and the value's opening quote, which
// quote gets.
inline bool ValueOpening(const char* doc, size_t& p, size_t end, char& quote) {
    SkipSpace(doc, p, end);
    if (p >= end || doc[p] != '=') {
        return false;
    }
    ++p;
    SkipSpace(doc, p, end);
    if (p >= end || (doc[p] != '"' && doc[p] != '\'')) {
        return false;
    }
    quote = doc[p++];
    return true;
}

// The rest of an end tag after "</": its name, white space and ">".
inline bool EndTagName(const char* doc, size_t& p, size_t end, std::string_view& name) {
    if (!Name(doc, p, end, name)) {
        return false;
    }
    SkipSpace(doc, p, end);
    if (p >= end || doc[p] != '>') {
        return false;
    }
    ++p;
    return true;
}

// The rest of an end tag after "</" that must close the element written open: most often that
// name and ">" straight after it, which needs no lexing; otherwise read as EndTagName reads it.
inline bool EndTagClosing(const char* doc, size_t& p, size_t end, std::string_view open) {
    if (p + open.size() < end && doc[p + open.size()] == '>' && std::string_view(doc + p, open.size()) == open) {
        p += open.size() + 1;
        return true;
    }
    std::string_view name;
    return EndTagName(doc, p, end, name) && name == open;
}

// An attribute value from after its opening quote through the closing one, appended to out as
// expat normalises it: references replaced, each white space character (a CR LF pair counting as
// one) a space.
inline bool AttributeValue(const char* doc, size_t& p, size_t end, char quote, std::string& out) {
    size_t flushed = p;
    while (true) {
        if (p >= end) {
            return false;
        }
        auto c = static_cast<unsigned char>(doc[p]);
        if (kPlainValue[c] && c != '\t' && c != '\n') {
            ++p;
            continue;
        }
        out.append(doc + flushed, p - flushed);
        if (c == static_cast<unsigned char>(quote)) {
            ++p;
            return true;
        }
        if (c == '"' || c == '\'') {
            out += static_cast<char>(c);
            ++p;
        } else if (c == '&') {
            if (!Reference(doc, p, end, out)) {
                return false;
            }
        } else if (c == '\t' || c == '\n' || c == '\r') {
            out += ' ';
            p += c == '\r' && p + 1 < end && doc[p + 1] == '\n' ? 2 : 1;
        } else if (c >= 0x80) {
            size_t from = p;
            if (!Utf8(doc, p, end)) {
                return false;
            }
            out.append(doc + from, p - from);
        } else {
            return false;  // "<" or a control character
        }
        flushed = p;
    }
}

// Character data from doc[p] up to the next "<" (or end), as expat hands it on: references
// replaced, CR LF and a lone CR made LF. The text itself when nothing needed decoding, else
// decoded into scratch; none when it is not well-formed.
inline std::optional<std::string_view> CharacterData(const char* doc, size_t& p, size_t end, std::string& scratch) {
    size_t begin = p;
    size_t flushed = p;
    bool decoded = false;
    scratch.clear();
    while (p < end) {
        auto c = static_cast<unsigned char>(doc[p]);
        if (kPlainText[c]) {
            ++p;
            continue;
        }
        if (c == '<') {
            break;
        }
        if (c == '>') {
            if (p - begin >= 2 && doc[p - 1] == ']' && doc[p - 2] == ']') {
                return std::nullopt;  // "]]>" is not allowed in text
            }
            ++p;
        } else if (c >= 0x80) {
            if (!Utf8(doc, p, end)) {
                return std::nullopt;
            }
        } else if (c == '&' || c == '\r') {
            scratch.append(doc + flushed, p - flushed);
            decoded = true;
            if (c == '&') {
                if (!Reference(doc, p, end, scratch)) {
                    return std::nullopt;
                }
            } else {
                scratch += '\n';
                p += p + 1 < end && doc[p + 1] == '\n' ? 2 : 1;
            }
            flushed = p;
        } else {
            return std::nullopt;  // a control character
        }
    }
    if (!decoded) {
        return std::string_view(doc + begin, p - begin);
    }
    scratch.append(doc + flushed, p - flushed);
    return std::string_view(scratch);
}

}  // namespace host::xml
