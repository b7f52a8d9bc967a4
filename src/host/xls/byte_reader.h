// Reading BIFF record bodies: little-endian integers and doubles at a cursor over a byte span.
// Every read is checked against the span's end; reading past it throws BiffDamage, as a record
// that is shorter than its fields is damage in the file.
#pragma once

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>

namespace host::xls {

// The workbook stream is not sound; what() says how, in plain words.
class BiffDamage : public std::runtime_error {
public:
    explicit BiffDamage(const std::string& reason) : std::runtime_error(reason) {}
};

inline uint16_t Le16(std::string_view bytes, size_t at) {
    if (at > bytes.size() || bytes.size() - at < 2) {
        throw BiffDamage("a record is shorter than its fields");
    }
    return static_cast<uint16_t>(static_cast<unsigned char>(bytes[at]) |
                                 (static_cast<unsigned char>(bytes[at + 1]) << 8));
}

inline uint32_t Le32(std::string_view bytes, size_t at) {
    return Le16(bytes, at) | (static_cast<uint32_t>(Le16(bytes, at + 2)) << 16);
}

inline uint64_t Le64(std::string_view bytes, size_t at) {
    return Le32(bytes, at) | (static_cast<uint64_t>(Le32(bytes, at + 4)) << 32);
}

inline double LeDouble(std::string_view bytes, size_t at) {
    uint64_t bits = Le64(bytes, at);
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

inline void PutLe(std::string& out, uint64_t value, size_t width) {
    for (size_t i = 0; i < width; ++i) {
        out += static_cast<char>((value >> (8 * i)) & 0xFF);
    }
}

inline void PutLeAt(std::string& out, size_t at, uint64_t value, size_t width) {
    for (size_t i = 0; i < width; ++i) {
        out.at(at + i) = static_cast<char>((value >> (8 * i)) & 0xFF);
    }
}

inline uint64_t DoubleBits(double value) {
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// A cursor over one record body (or any span of bytes).
class ByteReader {
public:
    explicit ByteReader(std::string_view bytes) : m_bytes(bytes) {}

    size_t Position() const { return m_at; }
    size_t Remaining() const { return m_bytes.size() - m_at; }
    bool AtEnd() const { return m_at == m_bytes.size(); }

    uint8_t U8() {
        Need(1);
        return static_cast<uint8_t>(m_bytes[m_at++]);
    }
    uint16_t U16() {
        uint16_t value = Le16(m_bytes, m_at);
        m_at += 2;
        return value;
    }
    uint32_t U32() {
        uint32_t value = Le32(m_bytes, m_at);
        m_at += 4;
        return value;
    }
    double F64() {
        double value = LeDouble(m_bytes, m_at);
        m_at += 8;
        return value;
    }
    std::string_view Take(size_t length) {
        Need(length);
        std::string_view part = m_bytes.substr(m_at, length);
        m_at += length;
        return part;
    }
    void Skip(size_t length) { Take(length); }

private:
    void Need(size_t length) const {
        if (Remaining() < length) {
            throw BiffDamage("a record is shorter than its fields");
        }
    }

    std::string_view m_bytes;
    size_t m_at = 0;
};

}  // namespace host::xls
