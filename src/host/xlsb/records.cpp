/*
 * Decodes and encodes the variable-length record headers of a binary workbook part, reads and
 * writes XLWideString text, and appends little-endian values. NextNearEnd is the checked path that
 * RecordCursor::Next falls back to within six bytes of the part's end. Fail turns each fault into
 * a RecordError naming the header's offset. The string readers check a claimed count before
 * converting, and the append functions build the same formats again for writing.
 */
#include "host/xlsb/records.h"

#include <string>

#include "host/text/utf8.h"

namespace host::xlsb {

// Never returns, since every case throws. kPastEnd breaks out of the switch so that the size
// message after it is the one thrown; the other two faults carry no size.
void RecordCursor::Fail(Fault fault, uint64_t begin, uint64_t size) {
    std::string where = "the record at byte " + std::to_string(begin);
    switch (fault) {
        case kLongType:
            throw RecordError(where + " has a type longer than two bytes");
        case kLongSize:
            throw RecordError(where + " has a size longer than four bytes");
        case kPastEnd:
            break;
    }
    throw RecordError(where + " claims " + std::to_string(size) + " bytes, past the end of the part");
}

// Each header byte goes through the byte lambda, so a header cut short by the part's end throws
// instead of reading past it. m_at moves only once the whole record is known to fit.
bool RecordCursor::NextNearEnd(Record& record) {
    if (m_at >= m_part.size()) {
        return false;
    }
    record.begin = m_at;
    uint64_t at = m_at;
    auto byte = [&]() -> uint8_t {
        if (at >= m_part.size()) {
            throw RecordError("a record header at byte " + std::to_string(record.begin) +
                              " runs past the end of the part");
        }
        return static_cast<uint8_t>(m_part[at++]);
    };
    uint8_t first = byte();
    uint32_t type = first & 0x7F;
    // With the high bit set, a second byte gives the high seven bits: bytes 0x91 0x01 give 0x11 |
    // 1 << 7 = 145, kBeginSheetData.
    if (first & 0x80) {
        uint8_t second = byte();
        if (second & 0x80) {
            Fail(kLongType, record.begin, 0);
        }
        type |= static_cast<uint32_t>(second) << 7;
    }
    uint64_t size = 0;
    for (int shift = 0;; shift += 7) {
        uint8_t piece = byte();
        size |= static_cast<uint64_t>(piece & 0x7F) << shift;
        if (!(piece & 0x80)) {
            break;
        }
        // A fourth size byte (shift 21) that still says another follows would need a fifth, so a
        // size holds at most 28 bits.
        if (shift == 21) {
            Fail(kLongSize, record.begin, 0);
        }
    }
    // at is never past the part here, so the remainder cannot wrap, and at + size is never formed
    // unchecked.
    if (size > m_part.size() - at) {
        Fail(kPastEnd, record.begin, size);
    }
    record.type = type;
    record.payload = at;
    record.end = at + size;
    m_at = record.end;
    return true;
}

namespace {

std::string Utf16(ByteReader& reader, uint32_t units) {
    // Checked before anything is allocated: a count can claim far more than the record holds.
    if (units > reader.Remaining() / 2) {
        throw RecordError("a string claims " + std::to_string(units) + " characters, more than its record holds");
    }
    return Utf8FromUtf16Le(reader.Take(size_t{2} * units));
}

}  // namespace

std::string ReadWideString(ByteReader& reader) {
    return Utf16(reader, reader.U32());
}

std::string ReadNullableWideString(ByteReader& reader) {
    uint32_t units = reader.U32();
    return units == 0xFFFFFFFF ? std::string() : Utf16(reader, units);
}

// Type 145 with size 200 gives 0x91 0x01 0xC8 0x01. A size of 0 still takes one byte, 0x00,
// because the loop runs at least once.
void AppendRecordHeader(std::string& out, uint32_t type, uint32_t size) {
    out += static_cast<char>((type & 0x7F) | (type > 0x7F ? 0x80 : 0));
    if (type > 0x7F) {
        out += static_cast<char>((type >> 7) & 0x7F);
    }
    do {
        out += static_cast<char>((size & 0x7F) | (size > 0x7F ? 0x80 : 0));
        size >>= 7;
    } while (size != 0);
}

void AppendU16(std::string& out, uint16_t value) {
    AppendLe(out, value, 2);
}

void AppendU32(std::string& out, uint32_t value) {
    AppendLe(out, value, 4);
}

void AppendF64(std::string& out, double value) {
    AppendLe(out, DoubleBits(value), 8);
}

void AppendWideString(std::string& out, std::string_view utf8) {
    std::string units;
    for (size_t i = 0; i < utf8.size();) {
        auto lead = static_cast<uint8_t>(utf8[i]);
        int length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        uint32_t code = length == 1 ? lead : length == 2 ? lead & 0x1F : length == 3 ? lead & 0x0F : lead & 0x07;
        for (int k = 1; k < length && i + static_cast<size_t>(k) < utf8.size(); ++k) {
            code = (code << 6) | (static_cast<uint8_t>(utf8[i + static_cast<size_t>(k)]) & 0x3F);
        }
        i += static_cast<size_t>(length);
        // Code points past U+FFFF become a surrogate pair: U+1F600 less 0x10000 is 0xF600, giving
        // 0xD83D then 0xDE00.
        if (code >= 0x10000) {
            code -= 0x10000;
            AppendU16(units, static_cast<uint16_t>(0xD800 + (code >> 10)));
            AppendU16(units, static_cast<uint16_t>(0xDC00 + (code & 0x3FF)));
        } else {
            AppendU16(units, static_cast<uint16_t>(code));
        }
    }
    // The count is of UTF-16 units, as ReadWideString reads it. The units are built first so that
    // the count can go before them.
    AppendU32(out, static_cast<uint32_t>(units.size() / 2));
    out += units;
}

}  // namespace host::xlsb
