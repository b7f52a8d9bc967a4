#include "host/xlsx/format_decimal.h"

#include <charconv>

namespace host::xlsx {

Decimal Decimal::Of(double value) {
    Decimal d;
    if (!(value > 0)) {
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

}  // namespace host::xlsx
