// RK numbers, the compact number of .xls and .xlsb cells: a 30-bit integer or the top 30 bits of
// a double (bit 1 says which), either one over 100 when bit 0 is set.
#pragma once

#include <bit>
#include <cstdint>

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

}  // namespace host
