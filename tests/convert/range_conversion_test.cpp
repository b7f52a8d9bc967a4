#include "convert/range_conversion.h"

#include <gtest/gtest.h>

#include "host/memory/memory_host.h"

namespace {

using namespace host::memory;
using convert::RangeConversion;

constexpr int kInchToCentimeter = 0;

class RangeConversionTest : public ::testing::Test {
protected:
    MemoryHost host;
    int selector = kInchToCentimeter;
    int selectorReads = 0;
    std::vector<std::string> converted;  // "Sheet!B3"

    RangeConversion Conversion() {
        return RangeConversion(
            [this] {
                ++selectorReads;
                return selector;
            },
            host::NumberLocale::EnUs(),
            [this](const convert::ConvertedCell& cell) {
                converted.push_back(cell.sheet.Name() + "!" + host::ColumnLetters(cell.column) +
                                    std::to_string(cell.row));
            });
    }

    std::shared_ptr<host::Workbook> Open(const MemoryBook& book) {
        host.Store().Put("/b.xlsx", book);
        m_app = host.CreateObject();
        return m_app->Workbooks().Open("/b.xlsx");
    }

    // The stored number of a cell of the saved workbook.
    const MemoryCell& Saved(const std::string& sheet, int32_t row, int32_t column) {
        m_saved = host.Store().Get("/b.xlsx");
        for (const auto& candidate : m_saved->sheets) {
            if (candidate.name == sheet) {
                if (const MemoryCell* cell = candidate.Find(row, column)) {
                    return *cell;
                }
            }
        }
        throw std::runtime_error("no such cell");
    }

private:
    std::shared_ptr<host::Application> m_app;
    std::optional<MemoryBook> m_saved;
};

TEST_F(RangeConversionTest, ConvertsWhatShowsANumberFromTheStoredValue) {
    MemoryBook book;
    book.Sheet("S")
        .Set(1, 1, MemoryCell::Number(10))
        .Set(1, 2, MemoryCell::Number(-10))
        .Set(2, 1, MemoryCell::Number(2.6, FixedDecimals(0)))  // shows "3", holds 2.6
        .Set(2, 2, MemoryCell::Text("0042"))
        .Set(2, 3, MemoryCell::Text(" 12.5 "))
        .Set(3, 1, MemoryCell::Number(1234, Shows("1,234")))
        .Set(3, 2, MemoryCell::Text("1,234"))
        .Set(3, 3, MemoryCell::Number(-5, Shows("($5.00)")));
    auto workbook = Open(book);
    Conversion().ConvertEntireWorkbook(*workbook);
    workbook->Save();

    EXPECT_EQ(Saved("S", 1, 1).stored.number, 25.4);
    EXPECT_EQ(Saved("S", 1, 2).stored.number, -25.4);
    EXPECT_EQ(Saved("S", 2, 1).stored.number, 2.6 * 2.54);
    EXPECT_EQ(Saved("S", 2, 2).stored.number, 42 * 2.54);
    EXPECT_EQ(Saved("S", 2, 2).stored.kind, host::StoredKind::Number);
    EXPECT_EQ(Saved("S", 2, 3).stored.number, 12.5 * 2.54);
    EXPECT_EQ(Saved("S", 3, 1).stored.number, 1234 * 2.54);
    EXPECT_EQ(Saved("S", 3, 2).stored.number, 1234 * 2.54);
    EXPECT_EQ(Saved("S", 3, 3).stored.number, -5 * 2.54);
    EXPECT_EQ(selectorReads, 8);
}

TEST_F(RangeConversionTest, LeavesEverythingElseAsItIs) {
    MemoryBook book;
    book.Sheet("S")
        .Set(1, 1, MemoryCell::Text("inches"))
        .Set(1, 2, MemoryCell::Number(44197, Shows("2021-01-01")))
        .Set(1, 3, MemoryCell::Number(0.5, Shows("50%")))
        .Set(1, 4, MemoryCell::Number(12, Shows("12 in")))
        .Set(2, 1, MemoryCell::Number(123456, Shows("####")))
        .Set(2, 2, MemoryCell::Error("#N/A"))
        .Set(2, 3, MemoryCell::Boolean(true))
        .Set(2, 4, MemoryCell::Formula(7))
        .Set(3, 1, MemoryCell::Text(""));
    MemoryBook original = book;
    auto workbook = Open(book);
    Conversion().ConvertEntireWorkbook(*workbook);
    EXPECT_TRUE(converted.empty());
    EXPECT_EQ(selectorReads, 0);
    workbook->Save();
    EXPECT_TRUE(Saved("S", 2, 4).stored.formula);
    EXPECT_EQ(Saved("S", 2, 4).stored.number, 7);
    EXPECT_EQ(Saved("S", 1, 2).stored.number, 44197);
}

TEST_F(RangeConversionTest, EntireWorkbookConvertsEveryWorksheetAndActiveSheetOnlyTheActiveOne) {
    MemoryBook book;
    book.Sheet("One").Set(1, 1, MemoryCell::Number(1));
    book.Sheet("Chart").isWorksheet = false;
    book.Sheet("Two").Set(3, 2, MemoryCell::Number(2)).Set(5, 4, MemoryCell::Number(3));
    book.activeSheet = 2;
    auto workbook = Open(book);
    Conversion().ConvertActiveSheet(*workbook);
    EXPECT_EQ(converted, (std::vector<std::string>{"Two!B3", "Two!D5"}));
    converted.clear();
    Conversion().ConvertEntireWorkbook(*workbook);
    EXPECT_EQ(converted, (std::vector<std::string>{"One!A1", "Two!B3", "Two!D5"}));
}

TEST_F(RangeConversionTest, ActiveChartSheetConvertsNothing) {
    MemoryBook book;
    book.Sheet("One").Set(1, 1, MemoryCell::Number(1));
    book.Sheet("Chart").isWorksheet = false;
    book.activeSheet = 1;
    auto workbook = Open(book);
    Conversion().ConvertActiveSheet(*workbook);
    EXPECT_TRUE(converted.empty());
}

TEST_F(RangeConversionTest, BlockVisitsRowByRowAndClipsWholeColumns) {
    MemoryBook book;
    MemorySheet& sheet = book.Sheet("S");
    for (int32_t row = 4; row <= 8; ++row) {
        for (int32_t column = 1; column <= 4; ++column) {
            sheet.Set(row, column, MemoryCell::Number(row * 10 + column));
        }
    }
    auto workbook = Open(book);
    auto ws = workbook->Worksheets()[0];
    Conversion().ConvertBlock(host::Range(ws, {5, 2, 7, 3}));
    EXPECT_EQ(converted, (std::vector<std::string>{"S!B5", "S!C5", "S!B6", "S!C6", "S!B7", "S!C7"}));

    converted.clear();
    Conversion().ConvertBlock(host::Range(ws, {1, 1, host::kMaxRows, 1}));  // column A
    EXPECT_EQ(converted, (std::vector<std::string>{"S!A4", "S!A5", "S!A6", "S!A7", "S!A8"}));

    converted.clear();
    Conversion().ConvertBlock(host::Range(ws, {9, 1, 20, 20}));  // below the used range
    EXPECT_TRUE(converted.empty());
}

TEST_F(RangeConversionTest, SparseSheetReachingXfd1048576Converts) {
    MemoryBook book;
    book.Sheet("Far")
        .Set(1, 1, MemoryCell::Number(1))
        .Set(700000, 9000, MemoryCell::Number(2))
        .Set(host::kMaxRows, host::kMaxColumns, MemoryCell::Number(3));
    auto workbook = Open(book);
    Conversion().ConvertEntireWorkbook(*workbook);
    EXPECT_EQ(converted, (std::vector<std::string>{"Far!A1", "Far!MHD700000", "Far!XFD1048576"}));
}

TEST_F(RangeConversionTest, SelectorOutsideTheCatalogueChangesNothing) {
    MemoryBook book;
    book.Sheet("S").Set(1, 1, MemoryCell::Number(10)).Set(2, 2, MemoryCell::Number(20));
    auto workbook = Open(book);
    selector = -1;
    Conversion().ConvertEntireWorkbook(*workbook);
    EXPECT_TRUE(converted.empty());
    EXPECT_EQ(selectorReads, 2);
}

TEST_F(RangeConversionTest, FailureEndsTheConversionNamingSheetAndCell) {
    MemoryBook book;
    book.Sheet("S")
        .Set(1, 1, MemoryCell::Number(1))
        .Set(2, 1, MemoryCell::Number(1.7e308))
        .Set(3, 1, MemoryCell::Number(3));
    auto workbook = Open(book);
    selector = 12;  // Mile To Feet
    try {
        Conversion().ConvertEntireWorkbook(*workbook);
        FAIL() << "no failure";
    } catch (const host::Failure& failure) {
        EXPECT_EQ(failure.Number(), 6);
        EXPECT_EQ(failure.Description(), "Overflow (sheet \"S\", cell A2)");
    }
    EXPECT_EQ(converted, (std::vector<std::string>{"S!A1"}));

    book.Sheet("S").Set(2, 1, MemoryCell::Number(2));
    host.Store().FailWrite("/b.xlsx", "S", 3, 1, host::Failure(1004, "The cell is locked."));
    auto again = Open(book);
    selector = 0;
    converted.clear();
    EXPECT_THROW(Conversion().ConvertEntireWorkbook(*again), host::Failure);
    EXPECT_EQ(converted, (std::vector<std::string>{"S!A1", "S!A2"}));
}

}  // namespace
