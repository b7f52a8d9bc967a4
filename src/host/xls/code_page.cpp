/*
 * Converts a workbook's text bytes to UTF-8 for one code page. Code page 1200 is decoded as
 * UTF-16LE. Other code pages go through an iconv descriptor opened once per CodePage, falling back
 * to CP1252 and then to Latin-1 when iconv knows neither. Pure ASCII is returned as it is, without
 * iconv. Because the descriptor keeps shift state, conversions are serialized by a mutex and the
 * state is reset before each string and after each bad byte.
 */
#include "host/xls/code_page.h"

#include <iconv.h>

#include <cerrno>
#include <mutex>
#include <string>

#include "host/text/utf8.h"

namespace host::xls {

namespace {

const iconv_t kNoIconv = reinterpret_cast<iconv_t>(-1);

// Maps Excel's code page numbers to iconv names. Most become "CP" followed by the number; for
// example, 1251 becomes "CP1251".
std::string IconvName(uint16_t number) {
    switch (number) {
        case 367:
            return "ASCII";
        case 10000:
        case 32768:  // Excel's own number for Mac Roman
            return "MACINTOSH";
        case 32769:  // Excel's own number for Windows-1252
            return "CP1252";
        default:
            return "CP" + std::to_string(number);
    }
}

}  // namespace

std::string Latin1ToUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (char c : bytes) {
        // Each byte is taken as the code point of the same value, from U+0000 to U+00FF.
        AppendUtf8(out, static_cast<unsigned char>(c));
    }
    return out;
}

// m_iconv stays kNoIconv for UTF-16 and for Latin-1, so the destructor closes only a descriptor
// that was actually opened.
CodePage::CodePage(uint16_t number) : m_number(number), m_iconv(kNoIconv) {
    if (number == 1200) {
        m_utf16 = true;
        return;
    }
    iconv_t cd = iconv_open("UTF-8", IconvName(number).c_str());
    if (cd == kNoIconv) {
        cd = iconv_open("UTF-8", "CP1252");
    }
    if (cd == kNoIconv) {
        m_latin1 = true;
    }
    m_iconv = cd;
}

CodePage::~CodePage() {
    if (m_iconv != kNoIconv) {
        iconv_close(static_cast<iconv_t>(m_iconv));
    }
}

std::string CodePage::ToUtf8(std::string_view bytes) const {
    if (m_utf16) {
        return Utf8FromUtf16Le(bytes);
    }
    if (m_latin1) {
        return Latin1ToUtf8(bytes);
    }
    bool ascii = true;
    for (char c : bytes) {
        ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    }
    if (ascii) {
        return std::string(bytes);
    }
    // The conversion keeps state: sheets read side by side take turns with it.
    std::lock_guard<std::mutex> lock(m_mutex);
    auto cd = static_cast<iconv_t>(m_iconv);
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    std::string out;
    char buffer[256];
    // iconv takes a non-const pointer to its input but only reads it.
    auto* in = const_cast<char*>(bytes.data());
    size_t inLeft = bytes.size();
    while (inLeft > 0) {
        char* outAt = buffer;
        size_t outLeft = sizeof buffer;
        size_t done = iconv(cd, &in, &inLeft, &outAt, &outLeft);
        out.append(buffer, static_cast<size_t>(outAt - buffer));
        // E2BIG only means the 256-byte buffer filled up; the loop appends what was converted and
        // goes on.
        if (done == static_cast<size_t>(-1) && errno != E2BIG) {
            // An invalid or cut-short sequence: one byte becomes U+FFFD and decoding goes on.
            AppendUtf8(out, 0xFFFD);
            ++in;
            --inLeft;
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
        }
    }
    char* outAt = buffer;
    size_t outLeft = sizeof buffer;
    // Flushes any output that a stateful encoding still holds back, such as a shift back to the
    // initial state.
    iconv(cd, nullptr, nullptr, &outAt, &outLeft);
    out.append(buffer, static_cast<size_t>(outAt - buffer));
    return out;
}

}  // namespace host::xls
