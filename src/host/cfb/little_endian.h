// Little-endian integers at a position of a byte buffer. Every access is checked against the
// buffer's end; an access past it is a bug of the caller and throws std::out_of_range.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string_view>

namespace host::cfb {

inline void CheckInside(size_t size, size_t at, size_t width) {
    if (at > size || size - at < width) {
        throw std::out_of_range("compound file: read or write past the end of a buffer");
    }
}

inline uint64_t LeUnsigned(std::string_view bytes, size_t at, size_t width) {
    CheckInside(bytes.size(), at, width);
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

inline void PutLe(std::span<char> bytes, size_t at, uint64_t value, size_t width) {
    CheckInside(bytes.size(), at, width);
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

}  // namespace host::cfb
