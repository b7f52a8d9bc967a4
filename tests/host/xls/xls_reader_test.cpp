// Reading .xls workbooks: strings over CONTINUE records and code pages, what cells show, which
// sheets are worksheets, and Excel's own TEXT() results in a corpus book.
#include <gtest/gtest.h>

#include <cmath>

#include "host/file_host/file_host.h"
#include "host/text/number_format/number_format.h"
#include "host/xls/biff_strings.h"
#include "host/xls/globals.h"
#include "host/xls/xls_book_writer.h"
#include "support/temp_folder.h"
#include "support/test_files.h"

namespace {

using namespace xls_test;
using testing_support::ReadFile;
using testing_support::TempFolder;

class XlsReader : public ::testing::Test {
protected:
    TempFolder folder;
    host::FileHost hostClass;
    std::shared_ptr<host::Application> app = hostClass.CreateObject();

    ~XlsReader() override { app->Quit(); }

    std::shared_ptr<host::Workbook> Open(const RawBook& book, const std::string& name = "book.xls") {
        std::string path = folder / name;
        WriteBook(path, book);
        return app->Workbooks().Open(path);
    }

    static RawBook OneSheet(std::vector<std::string> cells, std::vector<int> rows = {}) {
        RawBook book;
        RawSheet sheet{"Sheet1"};
        sheet.cells = std::move(cells);
        sheet.cellRows = rows.empty() ? std::vector<int>(sheet.cells.size(), 0) : std::move(rows);
        book.sheets = {sheet};
        return book;
    }
};

TEST(ContinuedStrings, CharactersGoOnInTheNextRecordAfterANewFlagByte) {
    // "ab" in 8-bit characters, then "€x" in UTF-16 in the CONTINUE; rich runs and a phonetic
    // block that cross records too; then a string whose header starts the CONTINUE.
    std::string first = U16(4) + std::string("\x0C", 1) + U16(1) + U32(6) + "ab";
    std::string second = std::string("\x01", 1) + "\xAC\x20" + std::string("x\0", 2) + U32(0) + std::string("phon", 4);
    std::string third = std::string("\0\0", 2) + U16(3) + std::string("\0", 1) + "xyz";
    // The phonetic block's last two bytes open the third record, then a string of three.
    host::xls::ContinuedReader in({first, second, third});
    EXPECT_EQ(in.ReadRichString(), "ab\xE2\x82\xACx");
    EXPECT_EQ(in.ReadRichString(), "xyz");
    EXPECT_TRUE(in.AtEnd());
    std::string cutShort = U16(5) + std::string("\0", 1) + "abc";
    host::xls::ContinuedReader cut({cutShort});
    EXPECT_THROW(cut.ReadRichString(), host::xls::BiffDamage);
}

TEST_F(XlsReader, SharedStringsSplitOverContinueRecordsAndCodePagesOfBiff5) {
    RawBook book = OneSheet({LabelSstRec(0, 0, 15, 0), LabelSstRec(0, 1, 15, 1), LabelSstRec(0, 2, 15, 2)});
    book.strings = {"first string", std::string(40, 'z') + "\xE9t\xE9", "12.5"};
    book.sstSplit = 20;  // every string crosses a record boundary
    auto sheet = Open(book)->Worksheets()[0];
    EXPECT_EQ(sheet->Cells(1, 1).Text(), "first string");
    EXPECT_EQ(sheet->Cells(1, 2).Text(), std::string(40, 'z') + "\xC3\xA9t\xC3\xA9");
    EXPECT_EQ(sheet->Cells(1, 3).Stored().text, "12.5");

    for (const auto& [codePage, bytes, text] : std::vector<std::tuple<uint16_t, std::string, std::string>>{
             {1251, "\xCF\xF0\xE8", "\xD0\x9F\xD1\x80\xD0\xB8"},  // Cyrillic "При"
             {1252, "\x80 5", "\xE2\x82\xAC 5"},
             {10000, "\x8A", "\xC3\xA4"},  // Mac Roman "ä"
             {9999, "\xE9", "\xC3\xA9"},   // unknown: read as Windows-1252
         }) {
        SCOPED_TRACE(codePage);
        RawBook old = OneSheet({LabelRec(0, 0, 15, bytes, true)});
        old.biff5 = true;
        old.codePage = codePage;
        old.sheets[0].name = bytes;
        auto opened = Open(old, "cp" + std::to_string(codePage) + ".xls");
        EXPECT_EQ(opened->Worksheets()[0]->Name(), text);
        EXPECT_EQ(opened->Worksheets()[0]->Cells(1, 1).Text(), text);
    }
}

TEST_F(XlsReader, CellsShowTheirValuesThroughTheirCellFormat) {
    RawBook book = OneSheet({NumberRec(0, 0, 16, 0.256), RkRec(0, 1, 17, RkInt(1234)), NumberRec(0, 2, 18, 45000),
                             BoolErrRec(0, 3, 15, 1, false), BoolErrRec(0, 4, 15, 0x07, true), LabelSstRec(0, 5, 19, 0),
                             TextFormulaRec(0, 6, 15, Tokens("A1")) + StringRec("cached"),
                             FormulaRec(0, 7, 16, 0.5, Tokens("A1*2")), BlankRec(0, 8, 15),
                             RkRec(0, 9, 15, 0x3FF00001)});  // 1.0 / 100 as a double RK
    book.strings = {"text"};
    book.formats = {{164, "#,##0.0 \"in\""}, {165, "\"[\"@\"]\""}};
    book.xfFormats = {10, 164, 14, 165};  // cell formats 16 to 19
    book.date1904 = true;
    auto sheet = Open(book)->Worksheets()[0];
    EXPECT_EQ(sheet->Cells(1, 1).Text(), "25.60%");
    EXPECT_EQ(sheet->Cells(1, 2).Text(), "1,234.0 in");
    EXPECT_EQ(sheet->Cells(1, 3).Text(), "3/16/2027");  // 45000 days after 1904-01-01
    EXPECT_EQ(sheet->Cells(1, 4).Text(), "TRUE");
    EXPECT_EQ(sheet->Cells(1, 5).Text(), "#DIV/0!");
    EXPECT_EQ(sheet->Cells(1, 5).Stored().kind, host::StoredKind::Error);
    EXPECT_EQ(sheet->Cells(1, 6).Text(), "[text]");
    host::StoredValue formula = sheet->Cells(1, 7).Stored();
    EXPECT_TRUE(formula.formula);
    EXPECT_EQ(formula.text, "cached");
    EXPECT_EQ(sheet->Cells(1, 8).Text(), "50.00%");
    EXPECT_EQ(sheet->Cells(1, 9).Stored().kind, host::StoredKind::Empty);
    EXPECT_EQ(sheet->Cells(1, 9).Text(), "");
    EXPECT_EQ(sheet->Cells(1, 10).Stored().number, 0.01);
}

TEST_F(XlsReader, WorksheetsAreTheTabsThatAreNeitherChartsNorDialogs) {
    RawBook book;
    for (const char* name : {"Visible", "Hidden", "Chart", "VeryHidden", "Dialog"}) {
        RawSheet sheet{name};
        sheet.cells = {NumberRec(0, 0, 15, 1)};
        sheet.cellRows = {0};
        book.sheets.push_back(sheet);
    }
    book.sheets[1].state = 1;
    book.sheets[2].substream = 0x0020;
    book.sheets[3].state = 2;
    book.sheets[4].dialog = true;
    for (const auto& [active, name] : std::vector<std::pair<size_t, std::string>>{{3, "VeryHidden"}, {2, ""}}) {
        book.active = active;
        auto opened = Open(book, "tabs" + std::to_string(active) + ".xls");
        std::vector<std::string> names;
        for (const auto& sheet : opened->Worksheets()) {
            names.push_back(sheet->Name());
        }
        EXPECT_EQ(names, (std::vector<std::string>{"Visible", "Hidden", "VeryHidden"}));
        EXPECT_EQ(opened->ActiveSheet() ? opened->ActiveSheet()->Name() : "", name);
    }
}

// Column A of the sheet "Tests" is TEXT(C, B) as Excel (Mac, 1904 dates) computed it.
TEST_F(XlsReader, ExcelsTextResultsInTheCorpusBookComeOutOfTheRenderer) {
    std::string path = std::string(QUORVANE_CORPUS_DIR) + "/binary/poi__FormatChoiceTests.xls";
    host::xls::Globals globals = host::xls::ReadGlobals(WorkbookStream(ReadFile(path)));
    auto book = app->Workbooks().Open(path);
    std::shared_ptr<host::Worksheet> tests;
    for (const auto& sheet : book->Worksheets()) {
        if (sheet->Name() == "Tests") {
            tests = sheet;
        }
    }
    ASSERT_TRUE(tests);
    int checked = 0;
    for (int32_t row = 2; row <= tests->UsedRange().RowsCount(); ++row) {
        host::StoredValue expected = tests->Cells(row, 1).Stored();
        host::StoredValue code = tests->Cells(row, 2).Stored();
        host::StoredValue value = tests->Cells(row, 3).Stored();
        if (code.kind != host::StoredKind::Text || !expected.formula) {
            continue;
        }
        host::numfmt::NumberFormat format = host::numfmt::NumberFormat::Parse(code.text);
        std::string shown = value.kind == host::StoredKind::Number
                                ? format.Format(value.number, host::NumberLocale::EnUs(), globals.date1904)
                                : format.FormatText(value.text);
        EXPECT_EQ(shown, expected.text) << "row " << row << ", code " << code.text;
        ++checked;
    }
    EXPECT_GT(checked, 20);
}

}  // namespace
