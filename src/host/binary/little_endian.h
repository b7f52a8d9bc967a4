// Little-endian integers and doubles in byte buffers, as the binary containers and formats (the
// compound file, .xls, .xlsb) store them. Every read is checked against the buffer's end: a field
// past it throws Damage, as a record shorter than its fields is damage in the file. A write past
// the end is a bug of the caller and throws std::out_of_range.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

#include "host/files/damage.h"

namespace host {

inline uint64_t LeUnsigned(std::string_view bytes, size_t at, size_t width) {
    if (at > bytes.size() || bytes.size() - at < width) {
        throw Damage("a record is shorter than its fields");
    }
    uint64_t value = 0;
    for (size_t i = width; i-- > 0;) {
        value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
    }
    return value;
}

inline uint16_t Le16(std::string_view bytes, size_t at) {
    return static_cast<uint16_t>(LeUnsigned(bytes, at, 2));
}
inline uint32_t Le32(std::string_view bytes, size_t at) {
    return static_cast<uint32_t>(LeUnsigned(bytes, at, 4));
}
inline uint64_t Le64(std::string_view bytes, size_t at) {
    return LeUnsigned(bytes, at, 8);
}
inline double LeDouble(std::string_view bytes, size_t at) {
    return std::bit_cast<double>(Le64(bytes, at));
}

inline uint64_t DoubleBits(double value) {
    return std::bit_cast<uint64_t>(value);
}

// Overwrites width bytes at at.
inline void PutLe(std::span<char> bytes, size_t at, uint64_t value, size_t width) {
    if (at > bytes.size() || bytes.size() - at < width) {
        throw std::out_of_range("a write past the end of a buffer");
    }
    for (size_t i = 0; i < width; ++i) {
        bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
    }
}
inline void PutLe32(std::span<char> bytes, size_t at, uint32_t value) {
    PutLe(bytes, at, value, 4);
}
inline void PutLe64(std::span<char> bytes, size_t at, uint64_t value) {
    PutLe(bytes, at, value, 8);
}

// Appends width bytes.
inline void AppendLe(std::string& out, uint64_t value, size_t width) {
    for (size_t i = 0; i < width; ++i) {
        out += static_cast<char>((value >> (8 * i)) & 0xFF);
    }
}

// A cursor over one record body (or any span of bytes), reading fields from its front.
class ByteReader {
public:
    explicit ByteReader(std::string_view bytes) : m_bytes(bytes) {}

    size_t Position() const { return m_at; }
    size_t Remaining() const { return m_bytes.size() - m_at; }
    bool AtEnd() const { return m_at == m_bytes.size(); }

    uint8_t U8() { return static_cast<uint8_t>(Take(1)[0]); }
    uint16_t U16() { return static_cast<uint16_t>(LeUnsigned(Take(2), 0, 2)); }
    uint32_t U32() { return static_cast<uint32_t>(LeUnsigned(Take(4), 0, 4)); }
    double F64() { return std::bit_cast<double>(LeUnsigned(Take(8), 0, 8)); }
    std::string_view Take(size_t length) {
        if (Remaining() < length) {
            throw Damage("a record is shorter than its fields");
        }
        std::string_view part = m_bytes.substr(m_at, length);
        m_at += length;
        return part;
    }
    void Skip(size_t length) { Take(length); }

private:
    std::string_view m_bytes;
    size_t m_at = 0;
};

}  // namespace host
