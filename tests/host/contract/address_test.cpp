/*
 * Checks that ParseBlockAddress turns the addresses people type into a sheet name and a block of
 * cells, and that it turns down text that is not an address.
 */
#include "host/contract/address.h"

#include <gtest/gtest.h>

namespace {

TEST(ParseBlockAddress, AcceptsWhatUsersWrite) {
    struct Case {
        const char* text;
        const char* sheet;
        host::Rect rect;
    };
    // Each rect is {first row, first column, last row, last column}: "D40:B2" gives the same block
    // as "B2:D40", a column-only address spans rows 1 to kMaxRows, and a row-only one spans every
    // column.
    const Case cases[] = {
        {"B2", "", {2, 2, 2, 2}},
        {"b2:d40", "", {2, 2, 40, 4}},
        {"$B$2:$D$40", "", {2, 2, 40, 4}},
        {"D40:B2", "", {2, 2, 40, 4}},
        {"Sheet1!B2:D40", "Sheet1", {2, 2, 40, 4}},
        {"'My Sheet'!A1", "My Sheet", {1, 1, 1, 1}},
        {"'It''s'!A1", "It's", {1, 1, 1, 1}},
        {"A:C", "", {1, 1, host::kMaxRows, 3}},
        {"2:5", "", {2, 1, 5, host::kMaxColumns}},
        {"XFD1048576", "", {host::kMaxRows, host::kMaxColumns, host::kMaxRows, host::kMaxColumns}},
        {"Data!A:A", "Data", {1, 1, host::kMaxRows, 1}},
    };
    for (const Case& c : cases) {
        auto parsed = host::ParseBlockAddress(c.text);
        ASSERT_TRUE(parsed) << c.text;
        EXPECT_EQ(parsed->sheet, c.sheet) << c.text;
        EXPECT_EQ(parsed->rect, c.rect) << c.text;
    }
}

TEST(ParseBlockAddress, RefusesWhatIsNoAddress) {
    // Refused: empty text, a lone column or row, row 0, a row past the last, a column past XFD, a
    // missing end, a column paired with a row, an empty or unclosed quoted sheet, and digits
    // before letters.
    for (const char* text : {"", "A", "5", "A0", "XFE1", "A1048577", "A1:", ":B2", "A1:B", "A:5", "!A1", "'x!A1",
                             "''!A1", "A1B2", "1A", "A-1", "ABCDE1"}) {
        EXPECT_FALSE(host::ParseBlockAddress(text)) << text;
    }
}

}  // namespace
