#include "host/text/number_format/format_decimal.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>

namespace host::numfmt {

namespace {

// Powers of ten that doubles hold exactly.
constexpr double kExactPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                   1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
constexpr double kFifteenDigits = 1e14;  // the smallest 15-digit integer

}  // namespace

// Most values sit between 1E-07 and 1E+15. Multiplying by an exact power of ten brings the 15 digits
// in front of the point; the product is off by at most 1/16, so unless its fraction is near one
// half, rounding it rounds the exact value. The rest goes through std::to_chars.
bool Decimal::FastOf(double value, Decimal& d) {
    if (!(value >= 1e-7 && value < 1e15)) {
        return false;
    }
    // floor(log10(value)) or one less, from the binary exponent (value is a normal number here).
    int binaryExponent = static_cast<int>((std::bit_cast<uint64_t>(value) >> 52) & 0x7FF) - 1023;
    int exponent = (binaryExponent * 78913) >> 18;
    int power = kMaxDigits - 1 - exponent;
    if (power < 0 || power > 22) {
        return false;
    }
    double scaled = value * kExactPowers[power];
    if (scaled >= 10 * kFifteenDigits && power > 0) {
        scaled = value * kExactPowers[--power];
        ++exponent;
    }
    if (scaled < kFifteenDigits || scaled >= 10 * kFifteenDigits) {
        return false;
    }
    double whole = std::floor(scaled);
    double fraction = scaled - whole;
    if (std::fabs(fraction - 0.5) < 0.07) {
        return false;
    }
    auto digits = static_cast<uint64_t>(whole) + (fraction > 0.5 ? 1 : 0);
    if (digits >= 1000000000000000) {  // 999..9.7 rounded up
        digits /= 10;
        ++exponent;
    }
    // Two halves in 32-bit arithmetic, which is cheaper than fifteen 64-bit divisions.
    auto high = static_cast<uint32_t>(digits / 100000000);
    auto low = static_cast<uint32_t>(digits % 100000000);
    for (int i = kMaxDigits - 1; i >= 7; --i) {
        d.m_digits[i] = static_cast<char>('0' + low % 10);
        low /= 10;
    }
    for (int i = 6; i >= 0; --i) {
        d.m_digits[i] = static_cast<char>('0' + high % 10);
        high /= 10;
    }
    d.m_count = kMaxDigits;
    d.m_exponent = exponent + 1;
    d.TrimZeros();
    return true;
}

Decimal Decimal::Of(double value) {
    Decimal d;
    if (!(value > 0) || FastOf(value, d)) {
        return d;
    }
    // "d.dddddddddddddde+XXX": std::to_chars rounds correctly to the 15 digits.
    char text[32];
    auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::scientific, kMaxDigits - 1);
    const char* p = text;
    for (; p != result.ptr && *p != 'e'; ++p) {
        if (*p >= '0' && *p <= '9') {
            d.m_digits[d.m_count++] = *p;
        }
    }
    int exponent = 0;
    if (p != result.ptr) {
        ++p;
        bool negative = *p == '-';
        if (*p == '-' || *p == '+') {
            ++p;
        }
        std::from_chars(p, result.ptr, exponent);
        if (negative) {
            exponent = -exponent;
        }
    }
    d.m_exponent = exponent + 1;
    d.TrimZeros();
    return d;
}

char Decimal::FractionDigit(int i) const {
    int index = m_exponent + i;
    return index >= 0 && index < m_count ? m_digits[index] : '0';
}

void Decimal::RoundToFraction(int places) {
    if (m_count != 0) {
        RoundToCount(m_exponent + places);
    }
}

void Decimal::RoundToSignificant(int digits) {
    if (m_count != 0) {
        RoundToCount(digits);
    }
}

void Decimal::RoundToCount(int keep) {
    if (keep >= m_count) {
        return;
    }
    if (keep < 0) {
        m_count = 0;
        m_exponent = 0;
        return;
    }
    bool up = m_digits[keep] >= '5';
    m_count = keep;
    if (up) {
        int i = keep - 1;
        for (; i >= 0 && m_digits[i] == '9'; --i) {
            --m_count;
        }
        if (i >= 0) {
            ++m_digits[i];
        } else {
            // 0.999.. rounds to 1, one digit further left.
            m_digits[0] = '1';
            m_count = 1;
            ++m_exponent;
        }
    }
    TrimZeros();
}

void Decimal::TrimZeros() {
    while (m_count > 0 && m_digits[m_count - 1] == '0') {
        --m_count;
    }
    if (m_count == 0) {
        m_exponent = 0;
    }
}

}  // namespace host::numfmt
