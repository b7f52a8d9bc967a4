#include "host/binary/little_endian.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "host/binary/rk_number.h"

namespace {

using namespace std::string_literals;

// Fields at the very end of a buffer are read; one byte further, or an offset that would wrap
// around, is damage and never a read past the end.
TEST(LittleEndian, ReadsUpToTheEndAndRefusesPastIt) {
    const std::string bytes = "\x01\x02\x03\x04\x05\x06\x07\x08\x09"s;
    struct Case {
        size_t at;
        size_t width;
        bool inside;
    };
    const std::vector<Case> cases = {
        {7, 2, true},  {8, 2, false},  {5, 4, true},
        {6, 4, false}, {1, 8, true},   {2, 8, false},
        {9, 0, true},  {10, 0, false}, {std::numeric_limits<size_t>::max(), 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("at " + std::to_string(c.at) + ", width " + std::to_string(c.width));
        if (c.inside) {
            EXPECT_NO_THROW(host::LeUnsigned(bytes, c.at, c.width));
        } else {
            EXPECT_THROW(host::LeUnsigned(bytes, c.at, c.width), host::Damage);
        }
    }
    EXPECT_EQ(host::Le16(bytes, 7), 0x0908);
    EXPECT_EQ(host::Le32(bytes, 0), 0x04030201u);
    EXPECT_EQ(host::Le64(bytes, 1), 0x0908070605040302u);
    EXPECT_EQ(host::LeDouble("\0\0\0\0\0\0\xF0\xBF"s, 0), -1.0);

    host::ByteReader reader(std::string_view(bytes).substr(0, 7));
    EXPECT_EQ(reader.U8(), 0x01);
    EXPECT_EQ(reader.U16(), 0x0302);
    EXPECT_EQ(reader.U32(), 0x07060504u);
    EXPECT_TRUE(reader.AtEnd());
    try {
        reader.U8();
        ADD_FAILURE() << "read past the end";
    } catch (const host::Damage& damage) {
        EXPECT_STREQ(damage.what(), "a record is shorter than its fields");
    }
    host::ByteReader shortDouble(std::string_view(bytes).substr(0, 7));
    EXPECT_THROW(shortDouble.F64(), host::Damage);
    EXPECT_EQ(shortDouble.Position(), 0u);  // a failed read takes nothing

    std::string out(4, '\0');
    host::PutLe32(out, 0, 0xA1B2C3D4);
    EXPECT_EQ(out, "\xD4\xC3\xB2\xA1"s);
    EXPECT_THROW(host::PutLe(out, 3, 1, 2), std::out_of_range);
    EXPECT_EQ(out, "\xD4\xC3\xB2\xA1"s);  // nothing written by a write that does not fit
}

// Both kinds of RK number, with and without the division by 100, at the ends of their range.
TEST(RkNumber, DecodesIntegersAndDoublesEitherOneOver100) {
    struct Case {
        uint32_t rk;
        double value;
    };
    const std::vector<Case> cases = {
        {0x00000002, 0.0},          {(5u << 2) | 2, 5.0},      {static_cast<uint32_t>(-3 << 2) | 2, -3.0},
        {(1234u << 2) | 3, 12.34},  {0x7FFFFFFE, 536870911.0},  // the largest integer
        {0x80000002, -536870912.0},                             // the smallest
        {0x3FF00000, 1.0},                                      // a double's top 30 bits
        {0x3FF00001, 0.01},         {0xC0240000, -10.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rk);
        EXPECT_EQ(host::RkValue(c.rk), c.value);
    }
}

}  // namespace
