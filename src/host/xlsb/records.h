// The record stream of a binary workbook part (.xlsb): each record is its type and its size, both
// written as variable-length integers (7 bits a byte, the high bit saying another byte follows;
// at most 2 bytes of type and 4 of size), then size bytes of payload.
//
// Everything here reads through bounds-checked helpers over byte spans: a record, a string or a
// count that runs past what holds it throws RecordError before anything is allocated for it.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace host::xlsb {

// A part whose records cannot be read: what is wrong, for the refusal.
class RecordError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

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
    explicit RecordCursor(std::string_view part) : m_part(part) {}

    // The next record; false at the end of the part. Throws RecordError for a header that runs
    // past the part or a payload that does.
    bool Next(Record& record);
    uint64_t Position() const { return m_at; }
    std::string_view Payload(const Record& record) const {
        return m_part.substr(record.payload, record.end - record.payload);
    }

private:
    std::string_view m_part;
    uint64_t m_at = 0;
};

// Reads little-endian fields from the front of a payload, checking every read against its end.
class ByteReader {
public:
    explicit ByteReader(std::string_view bytes) : m_bytes(bytes) {}

    uint8_t U8();
    uint16_t U16();
    uint32_t U32();
    double F64();
    // An XLWideString: a count of UTF-16 units and the units, as UTF-8.
    std::string WideString();
    // An XLNullableWideString: the same, with 0xFFFFFFFF for no string ("").
    std::string NullableWideString();
    void Skip(uint64_t count);
    uint64_t Left() const { return m_bytes.size() - m_at; }
    uint64_t Position() const { return m_at; }

private:
    void Need(uint64_t count) const;
    std::string Utf16(uint32_t units);

    std::string_view m_bytes;
    uint64_t m_at = 0;
};

// Little-endian fields at an offset of a byte span; throws RecordError past its end.
uint32_t U32At(std::string_view bytes, uint64_t offset);
double F64At(std::string_view bytes, uint64_t offset);

// An RkNumber: a 30-bit integer or the top 30 bits of a double, either one optionally over 100.
double RkValue(uint32_t rk);

// Appends a record header for type and size.
void AppendRecordHeader(std::string& out, uint32_t type, uint32_t size);
void AppendU16(std::string& out, uint16_t value);
void AppendU32(std::string& out, uint32_t value);
void AppendF64(std::string& out, double value);
// An XLWideString holding utf8 (converted to UTF-16).
void AppendWideString(std::string& out, std::string_view utf8);

}  // namespace host::xlsb
