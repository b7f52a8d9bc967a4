/*
 * Turns the shared string table into one text buffer plus the end offset of each item. The
 * XmlReader callbacks track element depth and gather the text of t elements found directly under
 * si or one level deeper, leaving out anything inside rPh. When si closes, its escapes are
 * decoded, it is appended, and the buffer's new size is recorded. Item n is thus the bytes from
 * ends[n-1] (or 0) up to ends[n].
 */
#include "host/xlsx/shared_strings.h"

#include "host/containers/zip/xml.h"
#include "host/text/utf8.h"

namespace host::xlsx {

namespace {

// One hex digit in either case, or -1 so that EscapeAt rejects the escape.
int HexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// The UTF-16 unit of an escape starting at text[i], or -1.
int32_t EscapeAt(std::string_view text, size_t i) {
    // An escape is exactly seven bytes: _x, four hex digits and _. For example "_x000D_" gives
    // 0x000D, while "_x0D_" or a non-hex digit stays as written.
    if (i + 7 > text.size() || text[i] != '_' || text[i + 1] != 'x' || text[i + 6] != '_') {
        return -1;
    }
    int32_t unit = 0;
    for (size_t k = 2; k < 6; ++k) {
        int digit = HexValue(text[i + k]);
        if (digit < 0) {
            return -1;
        }
        unit = unit * 16 + digit;
    }
    return unit;
}

class SharedStringsReader : public XmlReader {
public:
    std::string text;
    // The offset in text just past each si, one entry per item; an empty item repeats the previous
    // offset.
    std::vector<uint64_t> ends;

    SharedStringsReader() { WantText(true); }

protected:
    void OnStart(const char* rawName, const char**) override {
        ++m_depth;
        XmlName name = XmlName::Split(rawName);
        // Depth 1 must be sst and 2 are its si items; text is taken from t at depth 3 or one
        // element deeper at 4.
        if (m_depth == 1) {
            if (!name.IsMain("sst")) {
                Fail("the root element is not a shared string table");
            }
        } else if (m_depth == 2 && name.IsMain("si")) {
            m_item.clear();
        } else if (name.IsMain("rPh")) {
            // A counter rather than a flag, so t stays ignored until every open rPh has closed.
            ++m_phonetic;
        } else if (name.IsMain("t") && m_phonetic == 0 && (m_depth == 3 || m_depth == 4)) {
            m_inText = true;
        }
    }

    void OnEnd(const char* rawName) override {
        XmlName name = XmlName::Split(rawName);
        if (m_depth == 2 && name.IsMain("si")) {
            text += DecodeEscapes(m_item);
            ends.push_back(text.size());
        } else if (name.IsMain("rPh")) {
            --m_phonetic;
        } else if (name.IsMain("t")) {
            m_inText = false;
        }
        --m_depth;
    }

    void OnText(std::string_view chunk) override {
        if (m_inText) {
            m_item += chunk;
        }
    }

private:
    int m_depth = 0;
    int m_phonetic = 0;
    bool m_inText = false;
    std::string m_item;
};

}  // namespace

std::string DecodeEscapes(std::string_view text) {
    // Without "_x" no escape can start, so the text is copied unchanged.
    if (text.find("_x") == std::string_view::npos) {
        return std::string(text);
    }
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        int32_t unit = EscapeAt(text, i);
        if (unit < 0) {
            out += text[i++];
            continue;
        }
        i += 7;
        uint32_t code = static_cast<uint32_t>(unit);
        // A high surrogate joins a following low-surrogate escape: "_xD83D__xDE00_" gives 0x10000
        // + (0x3D << 10) + 0x200 = 0x1F600.
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            int32_t low = EscapeAt(text, i);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                code = 0x10000 + ((code - 0xD800) << 10) + static_cast<uint32_t>(low - 0xDC00);
                i += 7;
            }
        }
        // A surrogate left unpaired has no UTF-8 form, so it becomes U+FFFD.
        AppendUtf8(out, code >= 0xD800 && code <= 0xDFFF ? 0xFFFD : code);
    }
    return out;
}

SharedStrings ParseSharedStrings(std::string_view xml) {
    SharedStringsReader reader;
    reader.Parse(xml);
    return SharedStrings(std::move(reader.text), std::move(reader.ends));
}

}  // namespace host::xlsx
