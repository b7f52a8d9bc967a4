/*
 * Tests parts of the host contract that need no file, driven through a sheet that holds nothing:
 * column letters, the bounds and addresses of a Range, UsedRange on an empty sheet, and
 * ShortestText reading back as the same double.
 */
#include "host/contract/host.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "host/text/number_text.h"

namespace {

// A worksheet with no used rectangle, blank cells and writes that do nothing, so Range and
// UsedRange can be checked without any workbook file.
class EmptySheet : public host::Worksheet {
public:
    std::string Name() const override { return "S"; }
    std::optional<host::Rect> UsedRect() const override { return std::nullopt; }
    std::string CellText(int32_t, int32_t) const override { return {}; }
    host::StoredValue CellStored(int32_t, int32_t) const override { return {}; }
    void SetCellValue(int32_t, int32_t, double) override {}
    void ForEachPresentCell(const host::Rect&, const std::function<void(host::Cell&)>&) override {}
};

TEST(ColumnLetters, SpellsTheSheetsColumns) {
    // Letters count in base 26 with no zero digit: 26 is Z, so 27 is AA, and 702 is ZZ, so 703 is
    // AAA. Column 0 and the column past XFD give an empty string.
    const std::pair<int32_t, const char*> cases[] = {{1, "A"},   {26, "Z"},   {27, "AA"},   {52, "AZ"},
                                                     {53, "BA"}, {702, "ZZ"}, {703, "AAA"}, {16384, "XFD"},
                                                     {0, ""},    {16385, ""}};
    for (auto [column, letters] : cases) {
        EXPECT_EQ(host::ColumnLetters(column), letters) << column;
    }
}

TEST(Range, RowsAndColumnsAddressTheBlock) {
    auto sheet = std::make_shared<EmptySheet>();
    // Rect {5, 2, 7, 3} is rows 5 to 7 and columns 2 to 3, so B5:C7. Rows and Columns take 1-based
    // indices inside the block, so Rows(2) is row 6.
    host::Range block(sheet, {5, 2, 7, 3});
    EXPECT_EQ(block.Address(), "B5:C7");
    EXPECT_EQ(block.RowsCount(), 3);
    EXPECT_EQ(block.ColumnsCount(), 2);
    EXPECT_EQ(block.Rows(block.RowsCount()).Row(), 7);
    EXPECT_EQ(block.Columns(block.ColumnsCount()).Column(), 3);
    EXPECT_EQ(block.Rows(2).Address(), "B6:C6");
    // A block of 3 rows has no fourth row and no column 0; a row of 0, a row past kMaxRows or a
    // null sheet is refused when the Range is built.
    EXPECT_THROW(block.Rows(4), host::Failure);
    EXPECT_THROW(block.Columns(0), host::Failure);
    EXPECT_THROW(host::Range(sheet, {0, 1, 1, 1}), host::Failure);
    EXPECT_THROW(host::Range(sheet, {1, 1, host::kMaxRows + 1, 1}), host::Failure);
    EXPECT_THROW(host::Range(nullptr, {1, 1, 1, 1}), host::Failure);
}

TEST(Range, WholeSheetAndEmptyUsedRange) {
    auto sheet = std::make_shared<EmptySheet>();
    // A sheet with no used rectangle still answers UsedRange, with the single cell A1.
    EXPECT_EQ(sheet->UsedRange().Address(), "A1");
    host::Range all(sheet, {1, 1, host::kMaxRows, host::kMaxColumns});
    EXPECT_EQ(all.Address(), "A1:XFD1048576");
    EXPECT_EQ(all.RowsCount(), 1048576);
}

TEST(ShortestText, ReadsBackAsTheSameDouble) {
    const double values[] = {0,
                             -0.0,
                             25.4,
                             1.0000000000000004,
                             0.1,
                             1e-300,
                             1.7e300,
                             9007199254740993.0,
                             -2.5e-7,
                             std::numeric_limits<double>::denorm_min(),
                             -2.2250738585072014e-308};
    for (double value : values) {
        std::string text = host::ShortestText(value);
        EXPECT_EQ(std::strtod(text.c_str(), nullptr), value) << text;
        // Besides reading back exactly, the text must use a point and never a comma, and must not
        // be longer than kLongestShortestText.
        EXPECT_EQ(text.find(','), std::string::npos);
        EXPECT_LE(text.size(), host::kLongestShortestText);
    }
    EXPECT_EQ(host::ShortestText(25.4), "25.4");
    // Shortest means nothing extra: 10 prints as "10", with no decimal point or trailing zero.
    EXPECT_EQ(host::ShortestText(10), "10");
}

}  // namespace
