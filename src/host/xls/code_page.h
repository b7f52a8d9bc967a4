// Text of the workbook stream as UTF-8: BIFF8's strings are UTF-16 or its first 256 code points,
// BIFF5's are bytes in the workbook's code page (CODEPAGE record), decoded with glibc's iconv.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

namespace host::xls {

// Bytes that are the code points U+0000 to U+00FF (BIFF8's "compressed" strings).
std::string Latin1ToUtf8(std::string_view bytes);

class CodePage {
public:
    // Windows code page number as the CODEPAGE record gives it; one iconv does not know reads
    // as Windows-1252, what Excel assumes for a workbook without one.
    explicit CodePage(uint16_t number = 1252);
    ~CodePage();
    CodePage(const CodePage&) = delete;
    CodePage& operator=(const CodePage&) = delete;

    uint16_t Number() const { return m_number; }
    // Bytes that cannot be decoded become U+FFFD. Safe to call from several threads at once.
    std::string ToUtf8(std::string_view bytes) const;

private:
    uint16_t m_number;
    mutable std::mutex m_mutex;  // over m_iconv
    void* m_iconv;               // iconv_t; (iconv_t)-1 for UTF-16 and Latin-1, decoded without it
    bool m_latin1 = false;
    bool m_utf16 = false;
};

}  // namespace host::xls
