// RK numbers, the compact number of .xls and .xlsb cells: a 30-bit integer or the top 30 bits of
// a double (bit 1 says which), either one over 100 when bit 0 is set.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>
#include <optional>

namespace host {

inline double RkValue(uint32_t rk) {
    double value;
    if (rk & 0x02) {
        value = static_cast<double>(static_cast<int32_t>(rk) >> 2);
    } else {
        value = std::bit_cast<double>(static_cast<uint64_t>(rk & 0xFFFFFFFC) << 32);
    }
    return (rk & 0x01) ? value / 100 : value;
}

namespace rk_detail {

inline constexpr uint64_t kLow34 = (uint64_t{1} << 34) - 1;

// The integer form's field, for a whole number of magnitude under 2^29 (-2^29 itself is left to
// the double form, which holds it too).
inline std::optional<uint32_t> IntegerField(double value) {
    if (!(std::fabs(value) < 0x1p29)) {
        return std::nullopt;
    }
    auto whole = static_cast<int32_t>(value);
    if (static_cast<double>(whole) != value) {
        return std::nullopt;
    }
    return static_cast<uint32_t>(whole) << 2;
}

}  // namespace rk_detail

// The RK value that stands for exactly this number (its bits, sign of zero included); none when
// no RK does. Where several forms fit, the first of: the double's top bits, the integer, the
// integer over 100, the top bits over 100.
inline std::optional<uint32_t> ExactRk(double value) {
    using rk_detail::IntegerField;
    using rk_detail::kLow34;
    uint64_t bits = std::bit_cast<uint64_t>(value);
    if ((bits & 0x7FF0000000000000) == 0x7FF0000000000000) {
        return std::nullopt;  // an infinity's low bits are zero, but RK is for finite numbers
    }
    if ((bits & kLow34) == 0) {
        return static_cast<uint32_t>(bits >> 32);
    }
    if (std::optional<uint32_t> field = IntegerField(value)) {
        return *field | 0x02;
    }
    // Both forms over 100 decode as hundred / 100; value is not zero here, so == is bit for bit.
    double hundred = value * 100;
    if (hundred / 100 != value) {
        return std::nullopt;
    }
    if (std::optional<uint32_t> field = IntegerField(hundred)) {
        return *field | 0x03;
    }
    uint64_t hundredBits = std::bit_cast<uint64_t>(hundred);
    if ((hundredBits & kLow34) == 0) {
        return static_cast<uint32_t>(hundredBits >> 32) | 0x01;
    }
    return std::nullopt;
}

}  // namespace host
