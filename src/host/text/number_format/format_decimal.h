// A non-negative number as the decimal digits a spreadsheet application works with: at most 15
// significant digits, rounded half away from zero. Display rounding happens on these digits, not on
// the binary value, so 1.005 shows as 1.01 under "0.00" and 0.1 + 0.2 as 0.3 under "General".
#pragma once

namespace host::numfmt {

class Decimal {
public:
    static constexpr int kMaxDigits = 15;

    // value must be finite and not negative.
    static Decimal Of(double value);

    bool IsZero() const { return m_count == 0; }
    // Digits before the decimal point: 3 for 123.4, 0 for 0.5, -2 for 0.00123; 0 for zero.
    int IntegerDigits() const { return m_count == 0 ? 0 : m_exponent; }
    // Places after the decimal point up to the last non-zero digit: 1 for 123.4, 5 for 0.00123.
    int FractionDigits() const { return m_count > m_exponent ? m_count - m_exponent : 0; }
    // The i-th digit of the integer part, counted from the left (0 <= i < IntegerDigits()).
    char IntegerDigit(int i) const { return i < m_count ? m_digits[i] : '0'; }
    // The i-th digit after the decimal point (i >= 0).
    char FractionDigit(int i) const;
    // The i-th significant digit (0 is the first non-zero one).
    char SignificantDigit(int i) const { return i < m_count ? m_digits[i] : '0'; }
    int SignificantCount() const { return m_count; }

    // Multiplies by 10^power: percent signs and scaling commas move the point, not the bits.
    void Shift(int power) {
        if (m_count != 0) {
            m_exponent += power;
        }
    }
    // Keeps at most `places` digits after the point, rounding half away from zero.
    void RoundToFraction(int places);
    // Keeps at most `digits` significant digits (digits >= 1), rounding half away from zero.
    void RoundToSignificant(int digits);

private:
    static bool FastOf(double value, Decimal& d);
    void RoundToCount(int keep);
    void TrimZeros();

    char m_digits[kMaxDigits + 1] = {};
    int m_count = 0;     // significant digits, no trailing zeros
    int m_exponent = 0;  // value = 0.d1d2...dn * 10^m_exponent
};

}  // namespace host::numfmt
