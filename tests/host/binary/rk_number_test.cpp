/*
 * Checks host::ExactRk, which picks an RK encoding for a double, against TrialRk, a slow reference
 * that builds each candidate form and keeps the first that decodes back to the same bits. A table
 * test pins the expected RK for edge values, and it checks both functions, so the reference is
 * held to the table too. Two sampling tests feed many doubles through Comparison, which counts the
 * checks, the RKs found and the disagreements. Agreement means the same optional, so both
 * functions must also refuse the same values.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <random>
#include <vector>

#include "host/binary/rk_number.h"

namespace {

// The RK choice as first written, by trial: build each form's RK and keep the first that decodes
// back to the same bits. ExactRk must answer as this does for every double.
std::optional<uint32_t> TrialRk(double value) {
    // Infinities and NaN get no RK here, ahead of the times-100 arithmetic below.
    if (!std::isfinite(value)) {
        return std::nullopt;
    }
    uint64_t bits = std::bit_cast<uint64_t>(value);
    // Compares bit patterns rather than values, so 0.0 and -0.0 stay distinct: -0.0 must take
    // 0x80000000, not the integer form of zero.
    auto exact = [bits](uint32_t rk) { return std::bit_cast<uint64_t>(host::RkValue(rk)) == bits; };
    // First form: the double's top 30 bits, usable only when its low 34 bits are zero, because the
    // RK keeps the top 32 bits and its bottom two are flags left at 0 here. For example, 1.0 has
    // bits 0x3FF0000000000000, which gives 0x3FF00000.
    if ((bits & 0x3FFFFFFFFull) == 0 && exact(static_cast<uint32_t>(bits >> 32))) {
        return static_cast<uint32_t>(bits >> 32);
    }
    // Second form: a whole number below 2^29 in magnitude, shifted left two with flag 0x02. For
    // example, 5.0 gives (5 << 2) | 2 = 0x16. The strict bound leaves ±2^29 to the other forms, as
    // the table expects.
    if (value == std::floor(value) && std::fabs(value) < (1 << 29)) {
        uint32_t rk = (static_cast<uint32_t>(static_cast<int32_t>(value)) << 2) | 0x02;
        if (exact(rk)) {
            return rk;
        }
    }
    // The last two forms are divided by 100 on decode, so the value is scaled up first. The
    // product is rounded, which is why each candidate is still checked by decoding. For example,
    // 12.34 becomes 1234 and then (1234 << 2) | 3.
    double hundred = value * 100;
    if (hundred == std::floor(hundred) && std::fabs(hundred) < (1 << 29)) {
        uint32_t rk = (static_cast<uint32_t>(static_cast<int32_t>(hundred)) << 2) | 0x03;
        if (exact(rk)) {
            return rk;
        }
    }
    // Fourth form: the top 30 bits of the scaled value with flag 0x01. For max() the product
    // overflows to infinity, whose low bits are zero, but the decoded infinity never matches max's
    // bits, so nothing is returned.
    uint64_t hundredBits = std::bit_cast<uint64_t>(hundred);
    if ((hundredBits & 0x3FFFFFFFFull) == 0) {
        uint32_t rk = static_cast<uint32_t>(hundredBits >> 32) | 0x01;
        if (exact(rk)) {
            return rk;
        }
    }
    return std::nullopt;
}

double FromBits(uint64_t bits) {
    return std::bit_cast<double>(bits);
}

// Counts disagreements, reporting the first few; an RK found must also decode to the same bits.
class Comparison {
public:
    // Counts every value. A value fails when ExactRk and TrialRk differ, or when ExactRk's RK does
    // not decode to the same bits. Only the first five failures are reported, so a broken ExactRk
    // does not flood the log, though each one fails the test.
    void Check(double value) {
        ++m_checked;
        std::optional<uint32_t> rk = host::ExactRk(value);
        bool decodes = !rk || std::bit_cast<uint64_t>(host::RkValue(*rk)) == std::bit_cast<uint64_t>(value);
        if (rk != TrialRk(value) || !decodes) {
            if (++m_failures <= 5) {
                ADD_FAILURE() << "ExactRk differs for the double of bits " << std::hex
                              << std::bit_cast<uint64_t>(value);
            }
        }
        // Found counts the values ExactRk encoded; the sampling test uses it to show that the RK
        // forms were reached at all.
        m_found += rk.has_value();
    }
    uint64_t Checked() const { return m_checked; }
    uint64_t Found() const { return m_found; }

private:
    uint64_t m_checked = 0;
    uint64_t m_found = 0;
    uint64_t m_failures = 0;
};

TEST(ExactRk, ChoosesTheFirstFormThatHoldsTheNumberExactly) {
    constexpr double kInf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* what;
        double value;
        std::optional<uint32_t> rk;
    };
    const std::vector<Case> cases = {
        {"zero", 0.0, 0x00000000},
        {"negative zero keeps its sign", -0.0, 0x80000000},
        {"a double's top bits before the integer", 1.0, 0x3FF00000},
        {"negative top bits", -0.5, 0xBFE00000},
        {"largest integer", 536870911.0, 0x7FFFFFFE},
        {"most negative integer form", -536870911.0, 0x80000006},
        {"-2^29 as top bits", -536870912.0, 0xC1C00000},
        {"2^29 as top bits", 536870912.0, 0x41C00000},
        {"2^29 + 1 fits nothing", 536870913.0, std::nullopt},
        {"just under the largest integer", std::nextafter(536870911.0, 0.0), std::nullopt},
        {"an integer over 100", 12.34, (1234u << 2) | 0x03},
        {"a negative integer over 100", -12.34, (static_cast<uint32_t>(-1234) << 2) | 0x03},
        {"just above an integer over 100", std::nextafter(12.34, kInf), std::nullopt},
        {"cents of a large amount", 123456.78, (12345678u << 2) | 0x03},
        {"0.01 as the integer 1 over 100", 0.01, 0x00000007},
        {"top bits over 100", 0.005, 0x3FE00001},
        {"top bits over 100, past the integers", 2.0 * 549755813888.0 / 100, 0x42700001},
        {"2^29 over 100", 5368709.12, 0x41C00001},
        {"-2^29 over 100 as top bits, not as an integer", -5368709.12, 0xC1C00001},
        {"times 100 is not whole", 0.07, std::nullopt},
        {"a sum's rounding", 0.1 + 0.2, std::nullopt},
        {"a third", 1.0 / 3, std::nullopt},
        {"smallest subnormal", FromBits(1), std::nullopt},
        {"subnormal with top bits only", FromBits(uint64_t{1} << 34), 0x00000004},
        {"negative subnormal with top bits only", FromBits((uint64_t{1} << 63) | (uint64_t{1} << 34)), 0x80000004},
        {"smallest normal", std::numeric_limits<double>::min(), 0x00100000},
        {"largest double, whose x100 overflows", std::numeric_limits<double>::max(), std::nullopt},
        {"infinity", kInf, std::nullopt},
        {"negative infinity", -kInf, std::nullopt},
        {"quiet NaN with zero low bits", FromBits(0x7FF8000000000000), std::nullopt},
        {"NaN", std::numeric_limits<double>::quiet_NaN(), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(host::ExactRk(c.value), c.rk);
        EXPECT_EQ(TrialRk(c.value), c.rk);
    }
}

// Every RK decodes to a number that ExactRk and the trial agree on, taken from a sample of all
// 2^32 patterns, and the numbers one step either side.
TEST(ExactRk, AgreesWithTheTrialOnDecodedRkNumbers) {
    // A fixed seed makes the sample the same on every run, so a failure can be repeated.
    std::mt19937 random(20261213);
    Comparison comparison;
    for (int i = 0; i < 1 << 20; ++i) {
        // Decoding random 32-bit patterns yields values lying on the RK forms; their neighbours
        // one step away test the boundaries next to each form.
        double value = host::RkValue(static_cast<uint32_t>(random()));
        comparison.Check(value);
        comparison.Check(std::nextafter(value, std::numeric_limits<double>::infinity()));
        comparison.Check(std::nextafter(value, -std::numeric_limits<double>::infinity()));
    }
    // One value in three is itself a decoded RK, so finding RKs for more than a quarter of all
    // checks shows those values were recognised.
    EXPECT_GT(comparison.Found(), comparison.Checked() / 4);  // the sample does reach the RK forms
}

// The long check: ten million doubles, of random bits and of the kinds spreadsheets hold (whole
// numbers, cents, their neighbours), the same answer from ExactRk and from the trial.
TEST(ExactRkLong, AgreesWithTheTrialOnTenMillionDoubles) {
    std::mt19937_64 random(0x524B);
    std::uniform_int_distribution<int64_t> cents(-(int64_t{1} << 40), int64_t{1} << 40);
    std::uniform_int_distribution<int32_t> small(-(1 << 30), 1 << 30);
    Comparison comparison;
    // Each round makes eight checks, so 1,250,000 rounds give exactly the ten million counted at
    // the end.
    constexpr int kRounds = 10'000'000 / 8;
    for (int i = 0; i < kRounds; ++i) {
        uint64_t bits = random();
        comparison.Check(FromBits(bits));
        // Clears the low 34 bits and puts two random bits back at bits 32 and 33, giving values
        // that either fit the top-bits form or miss it only through the flag bits.
        comparison.Check(FromBits((bits & ~uint64_t{0x3FFFFFFFF}) | (bits & 3) << 32));  // top-bit shapes
        // Clears the low 40 bits, which gives doubles with few significant bits.
        comparison.Check(FromBits(bits & ~uint64_t{0xFFFFFFFFFF}));                      // short mantissas
        // The cents range over ±2^40, reaching well past the ±2^29 limit of the integer forms; the
        // neighbour toward zero checks the near misses.
        double hundredths = static_cast<double>(cents(random)) / 100;
        comparison.Check(hundredths);
        comparison.Check(std::nextafter(hundredths, 0.0));
        comparison.Check(static_cast<double>(small(random)) / 100);
        comparison.Check(static_cast<double>(small(random)));
        // Scales small integers by powers of two from 2^-1100 to 2^1099, which reaches subnormals
        // and, at the top, overflows to infinity.
        comparison.Check(std::ldexp(static_cast<double>(small(random)), static_cast<int>(bits % 2200) - 1100));
    }
    EXPECT_EQ(comparison.Checked(), uint64_t{10'000'000});
}

}  // namespace
