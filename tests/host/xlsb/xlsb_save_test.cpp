// Saving .xlsb workbooks: what a conversion writes, and what it removes with it: the changed
// sheets' indexes once their records have moved, the calculation chain once a formula is gone; and
// what the cells show before that.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>

#include "host/file_host/file_host.h"
#include "host/whole_book_conversion.h"
#include "host/xlsb/record_types.h"
#include "host/xlsb/records.h"
#include "host/xlsb/sheet_part.h"
#include "host/xlsb/xlsb_book_writer.h"
#include "support/temp_folder.h"
#include "support/test_files.h"

namespace {

using namespace xlsb_test;

// An RK value holding a whole number: shifted left two bits with bit 1 set as the integer flag;
// Rk(4) is 4 << 2 | 2 = 18, and a set bit 0 also divides by 100.
uint32_t Rk(int32_t whole) {
    return (static_cast<uint32_t>(whole) << 2) | 2;
}

class XlsbSave : public ::testing::Test {
protected:
    testing_support::TempFolder folder;
    host::FileHost hostClass;

    std::string Make(const RawBook& book, const std::string& name = "book.xlsb") {
        std::string path = folder / name;
        testing_support::WriteZip(path, BookParts(book));
        return path;
    }

    // Opens path, lets change work on the first sheet, saves.
    void Change(const std::string& path, const std::function<void(host::Worksheet&)>& change) {
        auto app = hostClass.CreateObject();
        auto book = app->Workbooks().Open(path);
        change(*book->Worksheets()[0]);
        book->Save();
        app->Quit();
    }

    // Maps each archive entry's name to its data; a name that repeats keeps the last entry's data.
    static std::map<std::string, std::string> Entries(const std::string& path) {
        std::map<std::string, std::string> entries;
        for (const auto& entry : testing_support::ReadZip(path)) {
            entries[entry.name] = entry.data;
        }
        return entries;
    }
};

TEST_F(XlsbSave, MovedRecordsTakeTheSheetsIndexWithThemAndSameSizedOnesKeepIt) {
    RawBook book;
    book.sheets = {{"Moved", Row(1) + RkCell(1, Rk(4)), 0, {}}, {"Kept", Row(1) + RealCell(1, 4.5), 0, {}}};
    std::string path = Make(book);
    // Each sheet is changed in its own open-and-save cycle, so the second save starts from the
    // file the first one wrote.
    for (int sheet = 0; sheet < 2; ++sheet) {
        auto app = hostClass.CreateObject();
        auto opened = app->Workbooks().Open(path);
        opened->Worksheets()[static_cast<size_t>(sheet)]->Cells(1, 1).SetValue(10.16);
        opened->Save();
        app->Quit();
    }
    auto entries = Entries(path);
    // The RK cell became a longer real-number record: the first sheet's index went, with its
    // relationship and content type; the second sheet's record kept its size, and its index.
    EXPECT_FALSE(entries.count("xl/worksheets/binaryIndex1.bin"));
    EXPECT_EQ(entries["xl/worksheets/_rels/sheet1.bin.rels"].find("binaryIndex"), std::string::npos);
    EXPECT_EQ(entries["[Content_Types].xml"].find("binaryIndex1"), std::string::npos);
    EXPECT_TRUE(entries.count("xl/worksheets/binaryIndex2.bin"));
    EXPECT_NE(entries["xl/worksheets/_rels/sheet2.bin.rels"].find("binaryIndex2.bin"), std::string::npos);
    EXPECT_NE(entries["[Content_Types].xml"].find("binaryIndex2"), std::string::npos);
    auto app = hostClass.CreateObject();
    auto sheets = app->Workbooks().Open(path)->Worksheets();
    EXPECT_EQ(sheets[0]->Cells(1, 1).Stored().number, 10.16);
    EXPECT_EQ(sheets[1]->Cells(1, 1).Stored().number, 10.16);
    app->Quit();
}

TEST_F(XlsbSave, FormulasAskForRecalculationAndAReplacedOneTakesTheChain) {
    RawBook book;
    book.calcChain = true;
    // Row 1 spans columns 1 to 2: A1 holds RK 2, and B1 a formula caching 2 with the default
    // constant formula.
    book.sheets = {{"S", Row(1, 1, 2) + RkCell(1, Rk(2)) + FormulaNumCell(2, 2), 0, {}}};
    std::string path = Make(book);
    std::string workbookBefore = Entries(path)["xl/workbook.bin"];
    Change(path, [](host::Worksheet& sheet) { sheet.Cells(1, 1).SetValue(5.08); });
    auto entries = Entries(path);
    // A number changed under a formula: the chain stays, and the application recalculates on load.
    EXPECT_TRUE(entries.count("xl/calcChain.bin"));
    std::string workbook = entries["xl/workbook.bin"];
    ASSERT_EQ(workbook.size(), workbookBefore.size());
    // The same size but different bytes: the flag asking for recalculation was set in place.
    EXPECT_NE(workbook, workbookBefore);

    Change(path, [](host::Worksheet& sheet) { sheet.Cells(1, 2).SetValue(1); });
    entries = Entries(path);
    EXPECT_FALSE(entries.count("xl/calcChain.bin"));
    EXPECT_EQ(entries["xl/_rels/workbook.bin.rels"].find("calcChain"), std::string::npos);
    EXPECT_EQ(entries["[Content_Types].xml"].find("calcChain"), std::string::npos);
    EXPECT_EQ(entries["xl/workbook.bin"], workbook) << "asked for recalculation once";
}

// With no formula anywhere, no recalculation is requested, so the workbook part stays
// byte-for-byte the same.
TEST_F(XlsbSave, AWorkbookWithoutFormulasKeepsItsWorkbookPart) {
    RawBook book;
    book.sheets = {{"S", Row(1) + RkCell(1, Rk(2)), 0, {}}};
    std::string path = Make(book);
    std::string before = Entries(path)["xl/workbook.bin"];
    Change(path, [](host::Worksheet& sheet) { sheet.Cells(1, 1).SetValue(5.08); });
    EXPECT_EQ(Entries(path)["xl/workbook.bin"], before);
}

TEST_F(XlsbSave, NewCellsGoIntoTheirRowsInColumnOrder) {
    RawBook book;
    // Style 1 uses the built-in format 2 ("0.00"), and style 2 uses the built-in format 10
    // ("0.00%").
    book.xfNumFmts = {0, 2, 10};
    // Column C has a format of its own; row 5's own format applies to its new cells.
    std::string columns;
    // Column C is 0-based column 2, and the fourth value, 1, is its cell format: this is why the
    // new cells C1, C2 and C9 show two decimals.
    host::xlsb::AppendU32(columns, 2);
    host::xlsb::AppendU32(columns, 2);
    host::xlsb::AppendU32(columns, 2000);
    host::xlsb::AppendU32(columns, 1);
    host::xlsb::AppendU16(columns, 0);
    std::string formatted = Row(5, 2, 2);
    // Offsets count the two header bytes (type and size, one byte each for this record), then the
    // payload: 4 is the row's format field, 11 its flags byte.
    formatted[1 + 1 + 4] = 2;      // the row's format
    formatted[1 + 1 + 11] = 0x40;  // which applies to its cells
    // B5 is a blank cell with style 2, so row 5 already has a cell before A5 is added.
    book.sheets = {{"S", Row(2, 2, 4) + RkCell(2, Rk(1)) + RkCell(4, Rk(3)) + formatted + BlankCell(2, 2), 0,
                    Rec(386) + Rec(60, columns) + Rec(387)}};
    std::string path = Make(book);
    Change(path, [](host::Worksheet& sheet) {
        sheet.Cells(2, 3).SetValue(2);      // between two cells of a row
        sheet.Cells(2, 2000).SetValue(4);   // after the last, in another block of columns
        sheet.Cells(1, 3).SetValue(0.5);    // a row before the first
        sheet.Cells(3, 1).SetValue(-1);     // a row between two
        sheet.Cells(5, 1).SetValue(0.25);   // a formatted row
        sheet.Cells(9, 3).SetValue(0.125);  // a row after the last, in the formatted column
    });
    auto app = hostClass.CreateObject();
    auto sheet = app->Workbooks().Open(path)->Worksheets()[0];
    std::vector<std::string> seen;
    sheet->ForEachPresentCell({1, 1, host::kMaxRows, host::kMaxColumns}, [&](host::Cell& cell) {
        seen.push_back(host::ColumnLetters(cell.Column()) + std::to_string(cell.Row()) + "=" + cell.Text());
    });
    // A5 shows 25.00% through the row's format; A3, in an unformatted row and column, shows plain
    // -1.
    EXPECT_EQ(seen, (std::vector<std::string>{"C1=0.50", "B2=1", "C2=2.00", "D2=3", "BXX2=4", "A3=-1", "A5=25.00%",
                                              "B5=", "C9=0.13"}));
    app->Quit();
    // Every row header lists its cells' columns, by blocks of 1024.
    host::xlsb::SheetPart part(Entries(path)["xl/worksheets/sheet1.bin"], {SIZE_MAX, SIZE_MAX});
    EXPECT_EQ(part.CellCount(), 9u);
    std::string bytes = Entries(path)["xl/worksheets/sheet1.bin"];
    host::xlsb::RecordCursor cursor(bytes);
    host::xlsb::Record record;
    std::vector<std::string> spans;
    while (cursor.Next(record)) {
        if (record.type == host::xlsb::rt::kRowHdr) {
            std::string_view payload = cursor.Payload(record);
            // Row and column numbers are stored 0-based, so each is printed plus one; the span
            // count sits at payload offset 13, and each span takes 8 bytes from offset 17, first
            // column then last.
            std::string text = std::to_string(host::Le32(payload, 0) + 1) + ":";
            for (uint32_t i = 0; i < host::Le32(payload, 13); ++i) {
                text += " " + std::to_string(host::Le32(payload, 17 + 8 * i) + 1) + "-" +
                        std::to_string(host::Le32(payload, 21 + 8 * i) + 1);
            }
            spans.push_back(text);
        }
    }
    // Row 2 has two spans because column 2000 lies in the second block of 1024 columns (1025 to
    // 2048), away from columns 2 to 4.
    EXPECT_EQ(spans, (std::vector<std::string>{"1: 3-3", "2: 2-4 2000-2000", "3: 1-1", "5: 1-2", "9: 3-3"}));
}

TEST_F(XlsbSave, ArraysAndSharedFormulasStayWholeButTheirOtherCellsConvert) {
    RawBook book;
    // The array formula covers A1:A2, and the shared formula covers B1:B2.
    host::Rect array{1, 1, 2, 1};
    host::Rect shared{1, 2, 2, 2};
    // A1 and B1 hold the formulas and their block records; A2 and B2 refer back to row 1 through
    // PtgExp.
    book.sheets = {{"S",
                    Row(1, 1, 3) + FormulaNumCell(1, 1, PtgExp(1)) + FormulaBlock(false, array) +
                        FormulaNumCell(2, 1, PtgExp(1)) + FormulaBlock(true, shared) + RkCell(3, Rk(7)) + Row(2, 1, 2) +
                        FormulaNumCell(1, 1, PtgExp(1)) + FormulaNumCell(2, 1, PtgExp(1)),
                    0,
                    {}}};
    std::string path = Make(book);
    auto app = hostClass.CreateObject();
    auto sheet = app->Workbooks().Open(path)->Worksheets()[0];
    // All cells of the array (A1 and A2) and the shared formula's first cell (B1) refuse a new
    // value.
    for (auto [row, column] : std::vector<std::pair<int, int>>{{1, 1}, {2, 1}, {1, 2}}) {
        EXPECT_THROW(sheet->Cells(row, column).SetValue(3), host::Failure) << row << "," << column;
    }
    EXPECT_TRUE(sheet->Cells(2, 2).Stored().formula);
    sheet->Cells(2, 2).SetValue(3);  // one cell that uses a shared formula
    sheet->Cells(1, 3).SetValue(17.78);
    app->Workbooks().Item(1)->Save();
    app->Quit();
    app = hostClass.CreateObject();
    sheet = app->Workbooks().Open(path)->Worksheets()[0];
    // B2 is now a plain number, while B1 and A2 below keep their formulas.
    EXPECT_FALSE(sheet->Cells(2, 2).Stored().formula);
    EXPECT_EQ(sheet->Cells(2, 2).Stored().number, 3);
    EXPECT_EQ(sheet->Cells(1, 3).Stored().number, 17.78);
    EXPECT_TRUE(sheet->Cells(1, 2).Stored().formula);
    EXPECT_TRUE(sheet->Cells(2, 1).Stored().formula);
    app->Quit();
}

TEST_F(XlsbSave, ShortRecordsAndCellMetadataAreReadAndReplacedWhole) {
    // The short forms take the column after the previous cell's; metadata before a cell is the
    // cell's, and goes when it becomes a number (as the .xlsx host drops cm and vm).
    std::string shortRk(4, '\0');
    host::xlsb::AppendU32(shortRk, Rk(5));
    std::string shortReal(4, '\0');
    host::xlsb::AppendF64(shortReal, 2.5);
    RawBook book;
    // With B1 written in full, the short RK falls in C, and the short real, after the metadata
    // record, in D.
    book.sheets = {
        {"S",
         Row(1, 2, 4) + RkCell(2, Rk(1)) + Rec(13, shortRk) + Rec(49, std::string(4, '\0')) + Rec(16, shortReal),
         0,
         {}}};
    std::string path = Make(book);
    Change(path, [](host::Worksheet& sheet) {
        std::vector<std::string> seen;
        sheet.ForEachPresentCell({1, 1, 9, 9}, [&](host::Cell& cell) {
            seen.push_back(host::ColumnLetters(cell.Column()) + "=" + cell.Text());
        });
        EXPECT_EQ(seen, (std::vector<std::string>{"B=1", "C=5", "D=2.5"}));
        sheet.Cells(1, 3).SetValue(12.7);
        sheet.Cells(1, 4).SetValue(6.35);
    });
    std::string bytes = Entries(path)["xl/worksheets/sheet1.bin"];
    // Once D became a number, the metadata record before it is gone.
    EXPECT_EQ(bytes.find(Rec(49, std::string(4, '\0'))), std::string::npos);
    auto app = hostClass.CreateObject();
    auto sheet = app->Workbooks().Open(path)->Worksheets()[0];
    EXPECT_EQ(sheet->Cells(1, 2).Text(), "1");
    EXPECT_EQ(sheet->Cells(1, 3).Text(), "12.7");
    EXPECT_EQ(sheet->Cells(1, 4).Text(), "6.35");
    app->Quit();
}

TEST_F(XlsbSave, CellsShowTheirFormatsInTheWorkbooksDateSystem) {
    RawBook book;
    book.date1904 = true;
    book.numFmts = {{164, "yyyy\\-mm\\-dd"}, {165, "0.000\" in\""}};
    // Styles 0 to 4 map to formats 0, 164, 165, the built-in 9 ("0%") and the built-in 14 (a
    // date).
    book.xfNumFmts = {0, 164, 165, 9, 14};
    book.sharedStrings = {"12", "twelve"};
    book.sheets = {{"S",
                    Row(1, 1, 9) + RkCell(1, Rk(1)) + RkCell(2, Rk(1), 1) + RealCell(3, 2.5, 2) +
                        RkCell(4, Rk(50) | 1, 3) + IsstCell(5, 0) + StCell(6, "inline \xE2\x82\xAC") +
                        BoolCell(7, false) + ErrorCell(8, 0x2A) + BlankCell(9, 4),
                    0,
                    {}}};
    std::string path = Make(book);
    auto app = hostClass.CreateObject();
    auto sheet = app->Workbooks().Open(path)->Worksheets()[0];
    std::vector<std::string> texts;
    std::vector<bool> plain;
    sheet->ForEachPresentCell({1, 1, 1, 9}, [&](host::Cell& cell) {
        texts.push_back(cell.Text());
        plain.push_back(cell.ShowsPlainNumber(host::NumberLocale::EnUs()));
    });
    EXPECT_EQ(texts, (std::vector<std::string>{"1", "1904-01-02", "2.500 in", "50%", "12", "inline \xE2\x82\xAC",
                                               "FALSE", "#N/A", ""}));
    // Only A1 counts as a plain number: every other cell has a number format or holds no number.
    EXPECT_EQ(plain, (std::vector<bool>{true, false, false, false, false, false, false, false, false}));
    EXPECT_EQ(sheet->Cells(1, 4).Stored().number, 0.5);
    EXPECT_EQ(sheet->Cells(1, 8).Stored().kind, host::StoredKind::Error);
    EXPECT_EQ(sheet->Cells(1, 9).Stored().kind, host::StoredKind::Empty);
    app->Quit();
}

TEST_F(XlsbSave, SaveCopyAsLeavesTheWorkbooksOwnFile) {
    std::string path = Make(FromSpec({{{"S", {host_contract::Num(1, 1, 1)}}}}));
    std::string before = testing_support::ReadFile(path);
    auto app = hostClass.CreateObject();
    auto book = app->Workbooks().Open(path);
    book->Worksheets()[0]->Cells(1, 1).SetValue(2.54);
    std::string copy = folder / "copy.xlsb";
    book->SaveCopyAs(copy);
    // SaveCopyAs writes only the copy; the workbook's own file changes only with Save.
    EXPECT_EQ(testing_support::ReadFile(path), before);
    book->Save();
    app->Quit();
    app = hostClass.CreateObject();
    EXPECT_EQ(app->Workbooks().Open(copy)->Worksheets()[0]->Cells(1, 1).Stored().number, 2.54);
    EXPECT_EQ(app->Workbooks().Open(path)->Worksheets()[0]->Cells(1, 1).Stored().number, 2.54);
    app->Quit();
}

// A sheet long enough to be converted in bands of rows on several threads, its numbers shown in
// several formats (dates among them), with words and formulas between.
TEST_F(XlsbSave, TheRowsOfALongSheetConvertedSideBySideWriteTheSameFile) {
    RawBook book;
    book.numFmts = {{164, "0.000"}};
    book.xfNumFmts = {0, 2, 14, 164};  // General, 0.00, a date, 0.000
    book.sharedStrings = {"note", "12.5"};
    std::string cells;
    // Three bands of rows, so the sheet is split on every thread count used below.
    const int32_t rows = 3 * convert::RangeConversion::kRowsPerBand;
    for (int32_t row = 1; row <= rows; ++row) {
        // A and B cycle through the four styles, so one row in four of each is a date; C
        // alternates between "note" and "12.5".
        cells += Row(row, 1, 4) + RkCell(1, Rk(row), static_cast<uint32_t>(row % 4)) +
                 RealCell(2, row * 1.25, static_cast<uint32_t>((row + 1) % 4)) + IsstCell(3, row % 2);
        // Every 100th row holds a formula in D instead of a number.
        cells += row % 100 == 0 ? FormulaNumCell(4, row) : RealCell(4, 1.0 / row);
    }
    book.sheets = {{"Long", cells, 0, {}}, {"Short", Row(1, 1, 1) + RkCell(1, Rk(7)), 0, {}}};
    std::string path = Make(book);

    std::vector<corpus_test::Converted> told = corpus_test::ExpectTheSameOnThreads(hostClass, path, {2, 4});
    // Every number but the dates' and the formulas', the shared "12.5", and the short sheet's one.
    EXPECT_EQ(told.size(), static_cast<size_t>(rows) * 3 - rows / 2 - rows / 100 + rows / 2 + 1);
}

}  // namespace
