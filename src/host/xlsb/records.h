// The record stream of a binary workbook part (.xlsb): each record is its type and its size, both
// written as variable-length integers (7 bits a byte, the high bit saying another byte follows;
// at most 2 bytes of type and 4 of size), then size bytes of payload.
//
// Everything here reads through the bounds-checked reader of host/binary/: a record, a string or a
// count that runs past what holds it throws RecordError before anything is allocated for it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "host/binary/little_endian.h"
#include "host/binary/rk_number.h"

namespace host::xlsb {

// A part whose records cannot be read: what is wrong, for the refusal.
using RecordError = Damage;

struct Record {
    uint32_t type = 0;
    uint64_t begin = 0;    // of the header, in the part
    uint64_t payload = 0;  // where the payload starts
    uint64_t end = 0;      // past the payload
    uint64_t Size() const { return end - payload; }
};

// Walks the records of a part in order.
class RecordCursor {
public:
    static constexpr uint64_t kLongestHeader = 6;

    explicit RecordCursor(std::string_view part) : m_part(part) {}

    // The next record; false at the end of the part. Throws RecordError for a header that runs
    // past the part or a payload that does.
    bool Next(Record& record) {
        // Inline where the longest header fits before the end: a sheet has a record for each cell.
        if (m_part.size() <= m_at || m_part.size() - m_at < kLongestHeader) {
            return NextNearEnd(record);
        }
        const auto* at = reinterpret_cast<const unsigned char*>(m_part.data()) + m_at;
        const unsigned char* begin = at;
        uint32_t type = *at & 0x7F;
        if (*at++ & 0x80) {
            if (*at & 0x80) {
                Fail(kLongType, m_at, 0);
            }
            type |= static_cast<uint32_t>(*at++) << 7;
        }
        uint64_t size = 0;
        for (int shift = 0;; shift += 7) {
            uint8_t piece = *at++;
            size |= static_cast<uint64_t>(piece & 0x7F) << shift;
            if (!(piece & 0x80)) {
                break;
            }
            if (shift == 21) {
                Fail(kLongSize, m_at, 0);
            }
        }
        uint64_t payload = m_at + static_cast<uint64_t>(at - begin);
        if (size > m_part.size() - payload) {
            Fail(kPastEnd, m_at, size);
        }
        record.begin = m_at;
        record.type = type;
        record.payload = payload;
        record.end = payload + size;
        m_at = record.end;
        return true;
    }
    uint64_t Position() const { return m_at; }
    std::string_view Payload(const Record& record) const {
        return m_part.substr(record.payload, record.end - record.payload);
    }

private:
    enum Fault { kLongType, kLongSize, kPastEnd };
    bool NextNearEnd(Record& record);
    [[noreturn]] static void Fail(Fault fault, uint64_t begin, uint64_t size);

    std::string_view m_part;
    uint64_t m_at = 0;
};

// An XLWideString at the reader: a count of UTF-16 units and the units, as UTF-8. Throws
// RecordError when the count claims more than the record holds, before allocating for it.
std::string ReadWideString(ByteReader& reader);
// An XLNullableWideString: the same, with 0xFFFFFFFF for no string ("").
std::string ReadNullableWideString(ByteReader& reader);

// Appends a record header for type and size.
void AppendRecordHeader(std::string& out, uint32_t type, uint32_t size);
void AppendU16(std::string& out, uint16_t value);
void AppendU32(std::string& out, uint32_t value);
void AppendF64(std::string& out, double value);
// An XLWideString holding utf8 (converted to UTF-16).
void AppendWideString(std::string& out, std::string_view utf8);

}  // namespace host::xlsb
