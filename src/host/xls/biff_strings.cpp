/*
 * Decodes BIFF strings in two ways. One reads a single record body through ByteReader and clamps
 * counts to the bytes left. The other takes a record and its CONTINUE bodies, which WithContinues
 * collects and ContinuedReader walks segment by segment, throwing BiffDamage when the data runs
 * out.
 */
#include "host/xls/biff_strings.h"

#include <algorithm>

#include "host/text/utf8.h"

namespace host::xls {

namespace {

constexpr uint8_t kHighByte = 0x01;
constexpr uint8_t kExtended = 0x04;
constexpr uint8_t kRich = 0x08;

}  // namespace

std::string ReadUnicodeString(ByteReader& in, size_t countWidth) {
    size_t count = countWidth == 1 ? in.U8() : in.U16();
    uint8_t flags = in.U8();  // only its lowest bit has a meaning here; some writers fill the rest
    if (flags & kHighByte) {
        // UTF-16 takes two bytes per character, and the byte count is capped at the even part of
        // what remains: a count of 10 with 15 bytes left reads 14 bytes, which is 7 characters.
        return Utf8FromUtf16Le(in.Take(std::min(count * 2, in.Remaining() & ~size_t{1})));
    }
    return Latin1ToUtf8(in.Take(std::min(count, in.Remaining())));
}

std::string ReadByteString(ByteReader& in, size_t countWidth, const CodePage& codePage) {
    size_t count = countWidth == 1 ? in.U8() : in.U16();
    return codePage.ToUtf8(in.Take(std::min(count, in.Remaining())));
}

std::string ReadString(ByteReader& in, size_t countWidth, Biff biff, const CodePage& codePage) {
    return biff == Biff::V8 ? ReadUnicodeString(in, countWidth) : ReadByteString(in, countWidth, codePage);
}

bool ContinuedReader::NextSegment() {
    while (m_index + 1 < m_segments.size()) {
        ++m_index;
        m_at = 0;
        if (!m_segments[m_index].empty()) {
            return true;
        }
    }
    return false;
}

bool ContinuedReader::AtEnd() {
    // Empty segments are skipped, so a cursor at a segment's end counts as the end only when no
    // later segment has bytes.
    while (m_index < m_segments.size() && Left() == 0) {
        if (!NextSegment()) {
            return true;
        }
    }
    return m_index >= m_segments.size();
}

uint8_t ContinuedReader::U8() {
    if (AtEnd()) {
        throw BiffDamage("a string runs past the end of its record");
    }
    return static_cast<uint8_t>(m_segments[m_index][m_at++]);
}

uint16_t ContinuedReader::U16() {
    uint16_t low = U8();
    return static_cast<uint16_t>(low | (U8() << 8));
}

uint32_t ContinuedReader::U32() {
    uint32_t low = U16();
    return low | (static_cast<uint32_t>(U16()) << 16);
}

void ContinuedReader::Skip(size_t length) {
    while (length > 0) {
        if (AtEnd()) {
            throw BiffDamage("a string runs past the end of its record");
        }
        size_t step = std::min(length, Left());
        m_at += step;
        length -= step;
    }
}

std::string ContinuedReader::ReadRichString() {
    size_t count = U16();
    uint8_t flags = U8();
    // The run count and phonetic size come before the characters and their data comes after, so
    // they are read now and skipped at the end, at 4 bytes per run.
    size_t runs = (flags & kRich) ? U16() : 0;
    size_t extended = (flags & kExtended) ? U32() : 0;
    bool high = flags & kHighByte;
    std::string text;
    while (count > 0) {
        if (Left() == 0) {
            // The characters go on in the next record, which starts with their new flag byte.
            if (!NextSegment()) {
                throw BiffDamage("a string runs past the end of its record");
            }
            // Each new segment restarts with its own flag byte, so one string may switch between
            // 8-bit and UTF-16 characters midway.
            high = U8() & kHighByte;
            continue;
        }
        size_t width = high ? 2 : 1;
        size_t take = std::min(count, Left() / width);
        // In UTF-16 with one byte left in the segment, no whole character fits.
        if (take == 0) {
            throw BiffDamage("a string's character is split between two records");
        }
        std::string_view chars = m_segments[m_index].substr(m_at, take * width);
        text += high ? Utf8FromUtf16Le(chars) : Latin1ToUtf8(chars);
        m_at += take * width;
        count -= take;
    }
    Skip(runs * 4);
    Skip(extended);
    return text;
}

std::vector<std::string_view> WithContinues(const Record& first, RecordWalk& walk) {
    std::vector<std::string_view> segments{first.body};
    while (true) {
        RecordWalk peek = walk;
        // A copy of the walk looks ahead, so the record after the last CONTINUE stays unread for
        // the caller.
        std::optional<Record> next = peek.Next();
        if (!next || next->type != rt::kContinue) {
            return segments;
        }
        segments.push_back(next->body);
        walk = peek;
    }
}

}  // namespace host::xls
