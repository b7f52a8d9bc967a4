/*
 * Converts entry names between UTF-16 and UTF-8 and folds code units for the format's
 * case-insensitive comparison. Utf8FromUtf16 hands each unit to AppendUtf16. Utf16FromUtf8 decodes
 * strictly and refuses the whole text at the first bad sequence. SameName compares two names unit
 * by unit through UpperForCompare.
 */
#include "host/containers/cfb/names.h"

#include <cstdint>

#include "host/text/utf8.h"

namespace host::cfb {

std::string Utf8FromUtf16(std::u16string_view text) {
    std::string out;
    AppendUtf16(out, text.size(), [&](size_t i) { return static_cast<uint32_t>(text[i]); });
    return out;
}

std::optional<std::u16string> Utf16FromUtf8(std::string_view text) {
    std::u16string out;
    size_t i = 0;
    while (i < text.size()) {
        auto lead = static_cast<unsigned char>(text[i]);
        // The lead byte gives the length: 0xxxxxxx gives 1, 110xxxxx gives 2, 1110xxxx gives 3 and
        // 11110xxx gives 4. A continuation byte or 0xF8 and above gives 0; for example 0xC3 >> 5
        // is 6, so the length is 2.
        size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
        // A sequence cut off by the end of the text fails.
        if (length == 0 || i + length > text.size()) {
            return std::nullopt;
        }
        // The mask 0x7F >> length keeps the lead's payload bits: 0x1F for two bytes, 0x0F for
        // three and 0x07 for four.
        char32_t code = length == 1 ? lead : lead & (0x7F >> length);
        for (size_t k = 1; k < length; ++k) {
            auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) {
                return std::nullopt;
            }
            // Each continuation adds six bits, so C3 A9 gives (0x03 << 6) | 0x29 = 0xE9.
            code = (code << 6) | (next & 0x3F);
        }
        constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
        // This refuses overlong forms (C0 80 decodes to 0, below 0x80), code points beyond
        // U+10FFFF, and encoded surrogates.
        if (code < kLeast[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
            return std::nullopt;
        }
        // Splits the code point into a surrogate pair. For U+1F600, code - 0x10000 is 0xF600,
        // which gives 0xD800 + 0x3D = 0xD83D and 0xDC00 + 0x200 = 0xDE00.
        if (code >= 0x10000) {
            out += static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF));
        } else {
            out += static_cast<char16_t>(code);
        }
        i += length;
    }
    return out;
}

char16_t UpperForCompare(char16_t unit) {
    auto shifted = [unit](int by) { return static_cast<char16_t>(unit - by); };
    // Latin-1 lower case at 0xE0 to 0xFE, all except the division sign at 0xF7, sits 0x20 above
    // its upper case.
    if ((unit >= u'a' && unit <= u'z') || (unit >= 0xE0 && unit <= 0xFE && unit != 0xF7)) {
        return shifted(0x20);
    }
    if (unit == 0xFF) {
        return 0x178;
    }
    // Latin Extended-A: pairs of upper then lower, shifted by one at 0x139-0x148 and 0x179-0x17E.
    if ((unit >= 0x100 && unit <= 0x137) || (unit >= 0x14A && unit <= 0x177)) {
        // In these ranges an even unit is upper and an odd unit lower, so 0x101 becomes 0x100.
        return (unit & 1) ? shifted(1) : unit;
    }
    if ((unit >= 0x139 && unit <= 0x148) || (unit >= 0x179 && unit <= 0x17E)) {
        // Here the parity flips: 0x13A becomes 0x139, and 0x17E becomes 0x17D.
        return (unit & 1) ? unit : shifted(1);
    }
    if (unit >= 0x3B1 && unit <= 0x3CB && unit != 0x3C2) {
        return shifted(0x20);
    }
    if (unit == 0x3C2) {
        return 0x3A3;  // final sigma
    }
    if (unit >= 0x430 && unit <= 0x44F) {
        return shifted(0x20);
    }
    // Cyrillic 0x450 to 0x45F maps to 0x400 to 0x40F.
    if (unit >= 0x450 && unit <= 0x45F) {
        return shifted(0x50);
    }
    if (unit >= 0xFF41 && unit <= 0xFF5A) {
        return shifted(0x20);
    }
    return unit;
}

bool SameName(std::u16string_view a, std::u16string_view b) {
    // Folding maps each unit to a single unit, so names of different lengths never match.
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        if (UpperForCompare(a[i]) != UpperForCompare(b[i])) {
            return false;
        }
    }
    return true;
}

}  // namespace host::cfb
