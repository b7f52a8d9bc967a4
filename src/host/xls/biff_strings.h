// The strings of a workbook stream: BIFF8's Unicode strings (8-bit or UTF-16 characters, with
// rich-text runs and phonetic blocks), BIFF5's byte strings in the code page, and strings that
// run on into CONTINUE records (the shared string table, long formula results).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "host/binary/little_endian.h"
#include "host/xls/code_page.h"
#include "host/xls/records.h"

namespace host::xls {

// A BIFF8 string inside one record: a character count of countWidth bytes (1 or 2), a flag
// byte, the characters. Some writers count more characters than their record holds: the
// characters there are are read (as other readers do), so such a string is its record's last field.
std::string ReadUnicodeString(ByteReader& in, size_t countWidth);
// A BIFF5 string: a byte count of countWidth bytes (1 or 2) and bytes in the code page; the same
// for a count past the record's end.
std::string ReadByteString(ByteReader& in, size_t countWidth, const CodePage& codePage);
// What a cell's or format's string is in either version: Unicode in BIFF8, bytes in BIFF5.
std::string ReadString(ByteReader& in, size_t countWidth, Biff biff, const CodePage& codePage);

// The bodies of a record and the CONTINUE records after it, read as one run of bytes in which
// a string's characters that cross into the next record are preceded there by a new flag byte.
class ContinuedReader {
public:
    explicit ContinuedReader(std::vector<std::string_view> segments) : m_segments(std::move(segments)) {}

    bool AtEnd();
    uint8_t U8();
    uint16_t U16();
    uint32_t U32();
    void Skip(size_t length);
    // A BIFF8 string with a 16-bit character count (XLUnicodeRichExtendedString).
    std::string ReadRichString();

private:
    bool NextSegment();
    size_t Left() const { return m_segments[m_index].size() - m_at; }

    std::vector<std::string_view> m_segments;
    size_t m_index = 0;
    size_t m_at = 0;
};

// The record at walk's position together with the CONTINUE records right after it; the walk
// ends past the last of them.
std::vector<std::string_view> WithContinues(const Record& first, RecordWalk& walk);

}  // namespace host::xls
