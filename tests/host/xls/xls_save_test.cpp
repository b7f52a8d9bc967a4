// Saving .xls workbooks: the records a changed cell is written as, what happens to MULRK runs,
// formulas and their companion records, cells added where none were, the positions that size
// changes move, and the request to recalculate.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <numbers>

#include "host/file_host/file_host.h"
#include "host/whole_book_conversion.h"
#include "host/xls/xls_book_writer.h"
#include "support/temp_folder.h"
#include "support/test_files.h"

namespace {

using namespace xls_test;
using testing_support::ReadFile;
using testing_support::TempFolder;

// The records of the first sheet's substream, by type, from its BOF to its EOF.
std::vector<StreamRecord> SheetRecords(const std::string& stream) {
    std::vector<StreamRecord> all = Records(stream);
    std::vector<StreamRecord> sheet;
    int bofs = 0;
    for (const auto& record : all) {
        bofs += record.type == 0x0809;
        if (bofs == 2) {
            sheet.push_back(record);
        }
    }
    return sheet;
}

std::vector<uint16_t> CellTypes(const std::string& stream) {
    std::vector<uint16_t> types;
    for (const auto& record : SheetRecords(stream)) {
        if (record.type != 0x0809 && record.type != 0x020B && record.type != 0x0055 && record.type != 0x0081 &&
            record.type != 0x0200 && record.type != 0x0208 && record.type != 0x00D7 && record.type != 0x023E &&
            record.type != 0x000A) {
            types.push_back(record.type);
        }
    }
    return types;
}

class XlsSave : public ::testing::Test {
protected:
    TempFolder folder;
    host::FileHost hostClass;

    // Writes book, lets change() act on its first sheet, saves; the workbook stream before and after.
    std::pair<std::string, std::string> SaveWith(const RawBook& book,
                                                 const std::function<void(host::Worksheet&)>& change) {
        std::string path = folder / "book.xls";
        WriteBook(path, book);
        std::string before = WorkbookStream(ReadFile(path));
        auto app = hostClass.CreateObject();
        auto opened = app->Workbooks().Open(path);
        change(*opened->Worksheets()[0]);
        opened->Save();
        app->Quit();
        std::string after = WorkbookStream(ReadFile(path));
        EXPECT_EQ(CheckPositions(after), "");
        return {before, after};
    }

    host::StoredValue Reopened(int32_t row, int32_t column) {
        auto app = hostClass.CreateObject();
        host::StoredValue value = app->Workbooks().Open(folder / "book.xls")->Worksheets()[0]->CellStored(row, column);
        app->Quit();
        return value;
    }

    static RawBook Rows(std::vector<std::string> cells, std::vector<int> rows) {
        RawBook book;
        RawSheet sheet{"Sheet1"};
        sheet.cells = std::move(cells);
        sheet.cellRows = std::move(rows);
        book.sheets = {sheet};
        return book;
    }
};

TEST_F(XlsSave, ACellBecomesAnRkWhereTheNumberFitsOneElseANumber) {
    // Rows in several blocks of 32, so that DBCELL and INDEX offsets move.
    RawBook book =
        Rows({RkRec(0, 0, 15, RkInt(1)), NumberRec(0, 1, 15, 0.1), RkRec(40, 0, 15, RkInt(3)), NumberRec(80, 0, 15, 4)},
             {0, 0, 40, 80});
    auto [before, after] = SaveWith(book, [](host::Worksheet& sheet) {
        sheet.Cells(1, 1).SetValue(1.0 / 3);  // RK to NUMBER: 4 bytes more
        sheet.Cells(1, 2).SetValue(2.54);     // NUMBER to RK (254 / 100): 4 bytes fewer
        sheet.Cells(41, 1).SetValue(-7);      // RK to RK
    });
    EXPECT_EQ(after.size(), before.size());
    EXPECT_EQ(CellTypes(after), (std::vector<uint16_t>{0x0203, 0x027E, 0x027E, 0x0203}));
    EXPECT_EQ(Reopened(1, 1).number, 1.0 / 3);
    EXPECT_EQ(Reopened(1, 2).number, 2.54);
    EXPECT_EQ(Reopened(41, 1).number, -7);
    EXPECT_EQ(Reopened(81, 1).number, 4);
}

TEST_F(XlsSave, AMulRkKeepsWhatAnRkHoldsAndIsCutAroundOtherNumbers) {
    std::vector<std::pair<int, uint32_t>> run;
    for (int i = 1; i <= 5; ++i) {
        run.emplace_back(15 + (i == 4), RkInt(i));
    }
    RawBook book = Rows({MulRkRec(3, 0, run), MulBlankRec(3, 6, {15, 16, 15})}, {3, 3});
    book.xfFormats = {10};
    {
        auto [before, after] = SaveWith(book, [](host::Worksheet& sheet) { sheet.Cells(4, 2).SetValue(7.62); });
        EXPECT_EQ(after.size(), before.size()) << "7.62 is an RK (762 / 100): the MULRK stays whole";
        EXPECT_EQ(CellTypes(after), (std::vector<uint16_t>{0x00BD, 0x00BE}));
    }
    auto [before, after] = SaveWith(book, [](host::Worksheet& sheet) {
        sheet.Cells(4, 3).SetValue(1.0 / 3);
        sheet.Cells(4, 5).SetValue(std::numbers::pi);
        sheet.Cells(4, 8).SetValue(1.0 / 7);  // a blank of the MULBLANK
    });
    // MULRK(1, 2) NUMBER RK(4) NUMBER; BLANK NUMBER BLANK.
    EXPECT_EQ(CellTypes(after), (std::vector<uint16_t>{0x00BD, 0x0203, 0x027E, 0x0203, 0x0201, 0x0203, 0x0201}));
    std::vector<StreamRecord> records = SheetRecords(after);
    for (const auto& record : records) {
        if (record.type == 0x027E && record.body.substr(2, 2) == U16(3)) {  // kept its cell format and RK bits
            EXPECT_EQ(record.body, U16(3) + U16(3) + U16(16) + U32(RkInt(4)));
        }
        if (record.type == 0x0203 && record.body.substr(2, 2) == U16(7)) {
            EXPECT_EQ(record.body.substr(4, 2), U16(16)) << "the blank's cell format";
        }
    }
    EXPECT_EQ(Reopened(4, 1).number, 1);
    EXPECT_EQ(Reopened(4, 2).number, 2);
    EXPECT_EQ(Reopened(4, 3).number, 1.0 / 3);
    EXPECT_EQ(Reopened(4, 4).number, 4);
    EXPECT_EQ(Reopened(4, 5).number, std::numbers::pi);
    EXPECT_EQ(Reopened(4, 8).number, 1.0 / 7);
    EXPECT_EQ(Reopened(4, 9).kind, host::StoredKind::Empty);
}

TEST_F(XlsSave, FormulasAreReplacedWithTheirRecordsOrRefusedInsideArrays) {
    RawBook book = Rows({TextFormulaRec(0, 0, 15, Tokens("B1")) + StringRec("stale"),
                         FormulaRec(1, 0, 15, 2, Tokens("1+1")) + ArrayRec(1, 1, 0, 0, Tokens("1+1")),
                         FormulaRec(2, 0, 15, 4, Tokens("2*2")) + ArrayRec(2, 3, 0, 0, Tokens("2*2")),
                         FormulaRec(3, 0, 15, 4, ExpTokens(2, 0)),
                         FormulaRec(4, 0, 15, 5, Tokens("B5")) + SharedFormulaRec(4, 5, 0, 0, Tokens("B5")),
                         FormulaRec(5, 0, 15, 6, ExpTokens(4, 0))},
                        {0, 1, 2, 3, 4, 5});
    auto [before, after] = SaveWith(book, [](host::Worksheet& sheet) {
        sheet.Cells(1, 1).SetValue(1);
        sheet.Cells(2, 1).SetValue(2);  // an array formula of one cell
        for (int32_t row : {3, 4}) {
            try {
                sheet.Cells(row, 1).SetValue(3);
                ADD_FAILURE() << "a cell of an array of two was changed";
            } catch (const host::Failure& failure) {
                EXPECT_EQ(failure.Description(), "You can't change part of an array or data table.");
            }
        }
        EXPECT_THROW(sheet.Cells(5, 1).SetValue(5), host::Failure);  // other cells share its formula
        sheet.Cells(6, 1).SetValue(6);                               // one of those
    });
    EXPECT_EQ(CellTypes(after),
              (std::vector<uint16_t>{0x027E, 0x027E, 0x0006, 0x0221, 0x0006, 0x0006, 0x04BC, 0x027E}));
    for (int32_t row : {1, 2, 6}) {
        EXPECT_FALSE(Reopened(row, 1).formula);
        EXPECT_EQ(Reopened(row, 1).number, row);
    }
    EXPECT_TRUE(Reopened(3, 1).formula);
    EXPECT_TRUE(Reopened(5, 1).formula);
}

TEST_F(XlsSave, CellsAddedWhereNoneWereGoInRowOrderAndWidenTheDimensions) {
    RawBook book = Rows({NumberRec(5, 1, 15, 1), NumberRec(40, 1, 15, 2)}, {5, 40});
    RawBook empty = Rows({}, {});
    for (const RawBook& start : {book, empty}) {
        auto [before, after] = SaveWith(start, [](host::Worksheet& sheet) {
            sheet.Cells(50, 3).SetValue(30);
            sheet.Cells(1, 1).SetValue(10);
            sheet.Cells(6, 1).SetValue(0.25);
            sheet.Cells(65536, 256).SetValue(1.5);
        });
        std::vector<std::pair<int, int>> places;
        for (const auto& record : SheetRecords(after)) {
            if (record.type == 0x0203 || record.type == 0x027E) {
                places.emplace_back(static_cast<uint8_t>(record.body[0]) | (static_cast<uint8_t>(record.body[1]) << 8),
                                    static_cast<uint8_t>(record.body[2]));
            }
            if (record.type == 0x0200) {
                EXPECT_EQ(record.body.substr(0, 12), U32(0) + U32(65536) + U16(0) + U16(256));
            }
        }
        EXPECT_TRUE(std::is_sorted(places.begin(), places.end()));
        EXPECT_EQ(Reopened(1, 1).number, 10);
        EXPECT_EQ(Reopened(6, 1).number, 0.25);
        EXPECT_EQ(Reopened(50, 3).number, 30);
        EXPECT_EQ(Reopened(65536, 256).number, 1.5);
    }
}

TEST_F(XlsSave, ExcelIsAskedToRecalculateOnlyWhenTheWorkbookHoldsFormulas) {
    for (bool formulas : {false, true}) {
        SCOPED_TRACE(formulas);
        RawBook book = Rows({NumberRec(0, 0, 15, 1)}, {0});
        if (formulas) {
            book.sheets[0].cells.push_back(FormulaRec(1, 0, 15, 2, Tokens("A1*2")));
            book.sheets[0].cellRows.push_back(1);
        }
        book.recalcEngine = 0x00016980;
        auto [before, after] = SaveWith(book, [](host::Worksheet& sheet) { sheet.Cells(1, 1).SetValue(1.0 / 7); });
        for (const auto& record : Records(after)) {
            if (record.type == 0x01C1) {
                EXPECT_EQ(record.body.substr(4), formulas ? U32(0) : U32(0x00016980));
            }
        }
    }
}

TEST_F(XlsSave, SavedTwiceAndCopiedTheWorkbookGoesOnFromWhatItWrote) {
    std::string path = folder / "book.xls";
    WriteBook(path, Rows({RkRec(0, 0, 15, RkInt(1)), RkRec(70, 0, 15, RkInt(2))}, {0, 70}));
    auto app = hostClass.CreateObject();
    auto book = app->Workbooks().Open(path);
    auto sheet = book->Worksheets()[0];
    sheet->Cells(1, 1).SetValue(1.0 / 3);
    book->Save();
    sheet->Cells(71, 1).SetValue(1.0 / 9);
    std::string copy = folder / "copy.xls";
    std::string saved = ReadFile(path);
    book->SaveCopyAs(copy);
    EXPECT_EQ(ReadFile(path), saved) << "a copy leaves the workbook's own file as it is";
    book->Save();
    app->Quit();
    for (const std::string& file : {path, copy}) {
        EXPECT_EQ(CheckPositions(WorkbookStream(ReadFile(file))), "");
        auto again = hostClass.CreateObject();
        auto reopened = again->Workbooks().Open(file)->Worksheets()[0];
        EXPECT_EQ(reopened->CellStored(1, 1).number, 1.0 / 3);
        EXPECT_EQ(reopened->CellStored(71, 1).number, 1.0 / 9);
        again->Quit();
    }
}

// Downloads often carry the wrong extension: a .xls named .xlsx is opened and saved as .xls.
TEST_F(XlsSave, ANameThatDisagreesWithTheContentDoesNotDecide) {
    for (const std::string name : {"report.xlsx", "report"}) {
        SCOPED_TRACE(name);
        std::string path = folder / name;
        WriteBook(path, Rows({NumberRec(0, 0, 15, 2)}, {0}));
        auto app = hostClass.CreateObject();
        auto book = app->Workbooks().Open(path);
        book->Worksheets()[0]->Cells(1, 1).SetValue(5.08);
        book->Save();
        app->Quit();
        std::string saved = ReadFile(path);
        EXPECT_EQ(saved.substr(0, 4), "\xD0\xCF\x11\xE0");
        EXPECT_EQ(CellTypes(WorkbookStream(saved)), std::vector<uint16_t>{0x027E});  // 508 / 100
        auto again = hostClass.CreateObject();
        EXPECT_EQ(again->Workbooks().Open(path)->Worksheets()[0]->CellStored(1, 1).number, 5.08);
        again->Quit();
    }
}

// Sheets are read and their records written on several threads where there are cores; the file
// must not depend on how many there were.
class XlsThreads : public ::testing::Test {
protected:
    TempFolder folder;

    // Two sheets of rows in many blocks of 32: single numbers, MULRK runs that stay whole or are
    // cut, a MULBLANK, shared texts and a formula, so that records move in both sheets.
    static RawBook TwoSheets() {
        RawBook book;
        book.strings = {"label"};
        for (int s = 0; s < 2; ++s) {
            RawSheet sheet{s == 0 ? "First" : "Second"};
            for (int row = 0; row < 150 + 40 * s; ++row) {
                sheet.cells.push_back(row % 3 ? NumberRec(row, 0, 15, row + 0.25) : RkRec(row, 0, 15, RkInt(row)));
                sheet.cells.push_back(MulRkRec(row, 1, {{15, RkInt(row)}, {15, RkInt(2)}, {15, RkInt(row % 7)}}));
                sheet.cells.push_back(row % 5 ? LabelSstRec(row, 4, 15, 0) : MulBlankRec(row, 4, {15, 15}));
                sheet.cellRows.insert(sheet.cellRows.end(), 3, row);
            }
            sheet.cells.push_back(FormulaRec(400, 0, 15, 1, Tokens("A1+B1")));
            sheet.cellRows.push_back(400);
            book.sheets.push_back(sheet);
        }
        return book;
    }

    // Opens the book with at most threads threads, multiplies every number by 2.54 and adds a
    // cell to each sheet, and saves a copy; the copy's bytes.
    std::string Converted(const std::string& path, size_t threads) {
        host::OpenOptions options;
        options.sheetThreads = threads;
        host::FileHost hostClass({}, options);
        auto app = hostClass.CreateObject();
        auto book = app->Workbooks().Open(path);
        for (const auto& sheet : book->Worksheets()) {
            sheet->ForEachPresentCell(*sheet->UsedRect(), [](host::Cell& cell) {
                host::StoredValue stored = cell.Stored();
                if (stored.kind == host::StoredKind::Number && !stored.formula) {
                    cell.SetValue(stored.number * 2.54);
                }
            });
            sheet->SetCellValue(300, 3, 1.0 / 3);
        }
        std::string copy = folder / ("copy-" + std::to_string(threads) + ".xls");
        book->SaveCopyAs(copy);
        app->Quit();
        return ReadFile(copy);
    }
};

TEST_F(XlsThreads, TheFileWrittenIsTheSameOnOneThreadOrSeveral) {
    std::string path = folder / "book.xls";
    WriteBook(path, TwoSheets());
    std::string alone = Converted(path, 1);
    EXPECT_EQ(CheckPositions(WorkbookStream(alone)), "");
    EXPECT_NE(WorkbookStream(alone), WorkbookStream(ReadFile(path)));
    for (size_t threads : {2, 3, 8}) {
        SCOPED_TRACE(threads);
        EXPECT_TRUE(Converted(path, threads) == alone);
    }
}

// The bench's form, small: two sheets of numbers and a third of a few, shown in several formats.
TEST_F(XlsThreads, SheetsConvertedSideBySideWriteTheSameFile) {
    RawBook book;
    book.strings = {"note", "12.5"};
    book.formats = {{164, "0.000"}};
    book.xfFormats = {0, 2, 164, 4};  // General, 0.00, 0.000, #,##0.00
    for (int s = 0; s < 2; ++s) {
        RawSheet sheet{"Data" + std::to_string(s + 1)};
        for (int row = 0; row < 3000; ++row) {
            sheet.cells.push_back(NumberRec(row, 0, 15 + row % 4, row * 1.25 + s));
            sheet.cells.push_back(MulRkRec(row, 1, {{15, RkInt(row)}, {16 + s, RkInt(row % 11)}}));
            sheet.cellRows.insert(sheet.cellRows.end(), 2, row);
        }
        book.sheets.push_back(sheet);
    }
    RawSheet notes{"Notes"};
    notes.cells = {LabelSstRec(0, 0, 15, 0), LabelSstRec(1, 0, 15, 1), NumberRec(2, 1, 17, 7)};
    notes.cellRows = {0, 1, 2};
    book.sheets.push_back(notes);
    std::string path = folder / "book.xls";
    WriteBook(path, book);

    auto convert = [&](size_t threads) {
        std::string copy = folder / ("copy-" + std::to_string(threads) + ".xls");
        std::filesystem::copy_file(path, copy);
        host::FileHost files;
        std::vector<corpus_test::Converted> told = corpus_test::ConvertAndSave(files, copy, threads);
        return std::make_pair(ReadFile(copy), told.size());
    };
    auto [alone, toldAlone] = convert(1);
    EXPECT_EQ(toldAlone, 2u * 3000 * 3 + 2);
    EXPECT_EQ(CheckPositions(WorkbookStream(alone)), "");
    for (size_t threads : {2, 4}) {
        SCOPED_TRACE(threads);
        auto [shared, told] = convert(threads);
        EXPECT_EQ(told, toldAlone);
        EXPECT_TRUE(shared == alone);
    }
}

TEST_F(XlsThreads, ASheetReadAheadThatFailsFailsWhenItIsUsed) {
    RawBook book = TwoSheets();
    book.sheets[1].cells[4] = NumberRec(1, 300, 15, 1);  // past the 256 columns
    std::string path = folder / "book.xls";
    WriteBook(path, book);
    for (size_t threads : {1, 2}) {
        SCOPED_TRACE(threads);
        host::OpenOptions options;
        options.sheetThreads = threads;
        host::FileHost hostClass({}, options);
        auto app = hostClass.CreateObject();
        auto opened = app->Workbooks().Open(path);
        EXPECT_EQ(opened->Worksheets()[0]->CellStored(2, 1).number, 1.25);
        try {
            opened->Worksheets()[1]->UsedRect();
            ADD_FAILURE() << "the damaged sheet was read";
        } catch (const host::Failure& failure) {
            EXPECT_NE(failure.Description().find("outside the sheet's 256 columns"), std::string::npos)
                << failure.Description();
            EXPECT_NE(failure.Description().find("Second"), std::string::npos) << failure.Description();
        }
        app->Quit();
    }
}

}  // namespace
