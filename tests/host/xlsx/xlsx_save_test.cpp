// Saving: only changed cells' bytes change, everything else is copied as it is, and the file is
// replaced only by a complete new one.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "host/file_host/file_host.h"
#include "host/whole_book_conversion.h"
#include "host/xlsx/xlsx_book_writer.h"
#include "support/temp_folder.h"
#include "support/test_files.h"

namespace {

using testing_support::Entry;
using testing_support::ReadFile;
using testing_support::ReadZip;
using xlsx_test::RawBook;

// Finds an entry's uncompressed content by name. "(missing)" stands for an absent entry, so tests
// can compare against it.
std::string DataOf(const std::vector<Entry>& entries, const std::string& name) {
    for (const auto& entry : entries) {
        if (entry.name == name) {
            return entry.data;
        }
    }
    return "(missing)";
}

// Replaces only the first occurrence. A from that is absent records a test failure naming it and
// returns text unchanged, so the later checks still run.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
    size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) {
        text.replace(at, from.size(), to);
    }
    return text;
}

class XlsxSave : public ::testing::Test {
protected:
    testing_support::TempFolder folder;
    // The write hook from Options reads failWrites and failAfter at each write, so a test can
    // switch faults on or off between saves of one open workbook.
    bool failWrites = false;
    uint64_t failAfter = 0;
    // Declared after the fields the hook reads, so those are initialised first.
    host::FileHost hostClass{{}, Options()};

    host::OpenOptions Options() {
        host::OpenOptions options;
        // A write fails when faults are on and the write would reach past byte failAfter. With
        // failAfter 100, 64 bytes written at offset 64 end at 128 and fail, while 64 bytes at
        // offset 0 end at 64 and pass. With failAfter 0, every nonempty write fails.
        options.writeFault = [this](uint64_t offset, uint64_t length) {
            return failWrites && offset + length > failAfter;
        };
        return options;
    }

    // Data holds a shared string, a number in cell format 1 (number format 2), a boolean in that
    // format, a plain 2.5 and the formula C2 = B2*2. Other holds 7 in A1.
    static RawBook TwoSheets() {
        RawBook book;
        book.sharedStrings = {"<t>label</t>"};
        book.xfNumFmts = {0, 2};
        book.sheets = {{"Data",
                        "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" s=\"1\"><v>10</v></c></row>"
                        "<row r=\"2\" spans=\"1:3\"><c r=\"A2\" s=\"1\" t=\"b\"><v>1</v></c><c r=\"B2\"><v>2.5</v></c>"
                        "<c r=\"C2\"><f>B2*2</f><v>5</v></c></row>",
                        ""},
                       {"Other", "<row r=\"1\"><c r=\"A1\"><v>7</v></c></row>", ""}};
        return book;
    }

    // Writes the book's parts as a ZIP archive under name in the folder and returns its path.
    std::string Make(const RawBook& book, const std::string& name = "book.xlsx") {
        std::string path = folder / name;
        testing_support::WriteZip(path, xlsx_test::BookParts(book));
        return path;
    }

    // Opens path, lets change work on the workbook, saves.
    void Change(const std::string& path, const std::function<void(host::Workbook&)>& change) {
        // Each call creates a fresh application and quits it at the end, so nothing stays open
        // between steps.
        auto app = hostClass.CreateObject();
        auto book = app->Workbooks().Open(path);
        change(*book);
        book->Save();
        app->Quit();
    }
};

TEST_F(XlsxSave, OnlyTheChangedCellsBytesDiffer) {
    std::string path = Make(TwoSheets());
    auto before = ReadZip(path);
    Change(path, [](host::Workbook& book) {
        auto sheet = book.Worksheets()[0];
        sheet->Cells(1, 2).SetValue(25.4);
        sheet->Cells(1, 1).SetValue(1);      // a shared string becomes a number
        sheet->Cells(2, 1).SetValue(0.1);    // so does a boolean, keeping its format
        sheet->Cells(2, 3).SetValue(1e300);  // and a formula
    });
    auto after = ReadZip(path);
    // The archive keeps its entries in the same order, so they are compared by index.
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < before.size(); ++i) {
        EXPECT_EQ(after[i].name, before[i].name);
        // Every entry apart from the changed sheet and workbook.xml must match in raw, its bytes
        // as stored in the archive, not merely after decompressing.
        if (before[i].name != "xl/worksheets/sheet1.xml" && before[i].name != "xl/workbook.xml") {
            EXPECT_EQ(after[i].raw, before[i].raw) << before[i].name << " was not copied as it was stored";
        }
    }
    // The expected sheet is the old one with only the four cells rewritten. Type attributes go
    // with the old values, s="1" stays, the formula element goes, and 1e300 is written as 1e+300.
    std::string expected = DataOf(before, "xl/worksheets/sheet1.xml");
    expected = Replaced(expected, "<c r=\"A1\" t=\"s\"><v>0</v></c>", "<c r=\"A1\"><v>1</v></c>");
    expected = Replaced(expected, "<c r=\"B1\" s=\"1\"><v>10</v></c>", "<c r=\"B1\" s=\"1\"><v>25.4</v></c>");
    expected = Replaced(expected, "<c r=\"A2\" s=\"1\" t=\"b\"><v>1</v></c>", "<c r=\"A2\" s=\"1\"><v>0.1</v></c>");
    expected = Replaced(expected, "<c r=\"C2\"><f>B2*2</f><v>5</v></c>", "<c r=\"C2\"><v>1e+300</v></c>");
    EXPECT_EQ(DataOf(after, "xl/worksheets/sheet1.xml"), expected);
    // Replacing a formula makes the save ask for a full recalculation on load by extending the
    // existing calcPr element.
    EXPECT_EQ(DataOf(after, "xl/workbook.xml"),
              Replaced(DataOf(before, "xl/workbook.xml"), "<calcPr calcId=\"191029\"/>",
                       "<calcPr calcId=\"191029\" fullCalcOnLoad=\"1\"/>"));
}

TEST_F(XlsxSave, NothingChangedLeavesTheFileAlone) {
    std::string path = Make(TwoSheets());
    std::string before = ReadFile(path);
    // Comparing inodes tells a rewrite from a replacement: a file replaced by a new one gets a new
    // inode even with identical bytes.
    struct stat st {};
    stat(path.c_str(), &st);
    Change(path, [](host::Workbook& book) {
        for (const auto& sheet : book.Worksheets()) {
            // Reading every present cell's text is no change, so Save must not write anything.
            sheet->ForEachPresentCell(*sheet->UsedRect(), [](host::Cell& cell) { cell.Text(); });
        }
    });
    struct stat after {};
    stat(path.c_str(), &after);
    EXPECT_EQ(ReadFile(path), before);
    EXPECT_EQ(after.st_ino, st.st_ino) << "the file was replaced";
}

TEST_F(XlsxSave, RecalculationIsRequestedOnlyWhenTheWorkbookHoldsFormulas) {
    RawBook plain = TwoSheets();
    // The Data sheet now holds only a number and Other holds 7, so the book has no formula.
    plain.sheets[0].sheetData = "<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>";
    std::string path = Make(plain, "plain.xlsx");
    std::string workbook = DataOf(ReadZip(path), "xl/workbook.xml");
    Change(path, [](host::Workbook& book) { book.Worksheets()[0]->Cells(1, 1).SetValue(2); });
    // Without formulas, nothing depends on the changed cell, and workbook.xml stays byte for byte
    // the same.
    EXPECT_EQ(DataOf(ReadZip(path), "xl/workbook.xml"), workbook);

    // A formula on a sheet the conversion never read still depends on the changed cells.
    RawBook elsewhere = plain;
    elsewhere.sheets[1].sheetData = "<row r=\"1\"><c r=\"A1\"><f>Data!A1*2</f><v>2</v></c></row>";
    // With calcPr removed, the save has to add the element itself, right after </sheets>.
    elsewhere.calcPr.clear();
    path = Make(elsewhere, "elsewhere.xlsx");
    Change(path, [](host::Workbook& book) { book.ActiveSheet()->Cells(1, 1).SetValue(2); });
    std::string saved = DataOf(ReadZip(path), "xl/workbook.xml");
    EXPECT_NE(saved.find("</sheets><calcPr fullCalcOnLoad=\"1\"/></workbook>"), std::string::npos) << saved;
}

TEST_F(XlsxSave, ReplacingASharedFormulaMasterKeepsTheOthersWorking) {
    RawBook book;
    book.sheets = {
        {"S",
         "<row r=\"1\"><c r=\"A1\"><v>1</v></c><c r=\"B1\"><f t=\"shared\" ref=\"B1:B3\" si=\"0\">A1*2+$A$1</f>"
         "<v>3</v></c></row>"
         "<row r=\"2\"><c r=\"A2\"><v>2</v></c><c r=\"B2\"><f t=\"shared\" si=\"0\"/><v>5</v></c></row>"
         "<row r=\"3\"><c r=\"A3\"><v>3</v></c><c r=\"B3\"><f t=\"shared\" si=\"0\"/><v>7</v></c></row>",
         ""}};
    std::string path = Make(book);
    Change(path, [](host::Workbook& workbook) { workbook.Worksheets()[0]->Cells(1, 2).SetValue(9); });
    std::string sheet = DataOf(ReadZip(path), "xl/worksheets/sheet1.xml");
    // B1 loses its formula. B2 becomes master of the rest, B2:B3, with the relative A1 moved down
    // one row to A2 while the absolute $A$1 stays.
    EXPECT_NE(sheet.find("<c r=\"B1\"><v>9</v></c>"), std::string::npos) << sheet;
    EXPECT_NE(sheet.find("<c r=\"B2\"><f t=\"shared\" ref=\"B2:B3\" si=\"0\">A2*2+$A$1</f><v>5</v></c>"),
              std::string::npos)
        << sheet;
    EXPECT_NE(sheet.find("<c r=\"B3\"><f t=\"shared\" si=\"0\"/><v>7</v></c>"), std::string::npos) << sheet;

    // Replacing the new master moves it on again.
    Change(path, [](host::Workbook& workbook) {
        auto sheet = workbook.Worksheets()[0];
        // Before the change, B3 still reads as a formula cell although it holds no formula text of
        // its own.
        EXPECT_TRUE(sheet->Cells(3, 2).Stored().formula);
        sheet->Cells(2, 2).SetValue(8);
    });
    sheet = DataOf(ReadZip(path), "xl/worksheets/sheet1.xml");
    // With B2 replaced, B3 becomes master of the one-cell range B3, its text moved down again to
    // A3.
    EXPECT_NE(sheet.find("<c r=\"B3\"><f t=\"shared\" ref=\"B3\" si=\"0\">A3*2+$A$1</f><v>7</v></c>"),
              std::string::npos)
        << sheet;
}

TEST_F(XlsxSave, ASharedGroupWhoseNextCellIsNotItsCornerIsUnshared) {
    RawBook book;
    // The group spans A1:B2 but has members B1 and A2 only; B2 is absent.
    book.sheets = {{"S",
                    "<row r=\"1\"><c r=\"A1\"><f t=\"shared\" ref=\"A1:B2\" si=\"3\">C1+1</f><v>1</v></c>"
                    "<c r=\"B1\"><f t=\"shared\" si=\"3\"/><v>1</v></c></row>"
                    "<row r=\"2\"><c r=\"A2\"><f t=\"shared\" si=\"3\"/><v>1</v></c></row>",
                    ""}};
    std::string path = Make(book);
    Change(path, [](host::Workbook& workbook) { workbook.Worksheets()[0]->Cells(1, 1).SetValue(0); });
    std::string sheet = DataOf(ReadZip(path), "xl/worksheets/sheet1.xml");
    // Once A1 goes, B1 comes next but is not the corner of a range covering A2. Each follower
    // therefore gets its own formula, moved by its offset from A1: one column for B1 (C1+1 becomes
    // D1+1) and one row for A2 (C1+1 becomes C2+1).
    EXPECT_NE(sheet.find("<c r=\"B1\"><f>D1+1</f><v>1</v></c>"), std::string::npos) << sheet;
    EXPECT_NE(sheet.find("<c r=\"A2\"><f>C2+1</f><v>1</v></c>"), std::string::npos) << sheet;
}

TEST_F(XlsxSave, CellsOfAnArrayFormulaCannotBeChangedOneByOne) {
    RawBook book;
    book.sheets = {{"S",
                    "<row r=\"1\"><c r=\"A1\"><f t=\"array\" ref=\"A1:A2\">B1:B2*2</f><v>2</v></c></row>"
                    "<row r=\"2\"><c r=\"A2\"><v>4</v></c></row>",
                    ""}};
    std::string path = Make(book);
    std::string before = ReadFile(path);
    auto app = hostClass.CreateObject();
    auto sheet = app->Workbooks().Open(path)->Worksheets()[0];
    // A2 holds a plain value in the XML but reads as part of A1's array formula.
    EXPECT_TRUE(sheet->Cells(2, 1).Stored().formula) << "a cell of an array shows its part of the result";
    // Neither a member cell nor the array's anchor can be set alone.
    EXPECT_THROW(sheet->Cells(2, 1).SetValue(1), host::Failure);
    EXPECT_THROW(sheet->Cells(1, 1).SetValue(1), host::Failure);
    app->Workbooks().Item(1)->Save();
    app->Quit();
    // After both refused changes, the save leaves the file byte for byte the same.
    EXPECT_EQ(ReadFile(path), before);
}

TEST_F(XlsxSave, TheCalculationChainGoesWhenAFormulaIsReplaced) {
    RawBook book = TwoSheets();
    std::string path = folder / "chain.xlsx";
    auto parts = xlsx_test::BookParts(book);
    for (auto& [name, content] : parts) {
        if (name == "[Content_Types].xml") {
            // The calculation chain is wired in at three places: a content-type override, a
            // workbook relationship and the part itself, which lists C2, the formula the test
            // replaces.
            content = Replaced(content, "</Types>",
                               "<Override PartName=\"/xl/calcChain.xml\" ContentType=\"application/"
                               "vnd.openxmlformats-officedocument.spreadsheetml.calcChain+xml\"/></Types>");
        } else if (name == "xl/_rels/workbook.xml.rels") {
            content = Replaced(content, "</Relationships>",
                               "<Relationship Id=\"rId9\" Type=\"http://schemas.openxmlformats.org/officeDocument/"
                               "2006/relationships/calcChain\" Target=\"calcChain.xml\"/></Relationships>");
        }
    }
    parts.emplace_back("xl/calcChain.xml",
                       "<calcChain xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><c r=\"C2\" "
                       "i=\"1\"/></calcChain>");
    testing_support::WriteZip(path, parts);
    Change(path, [](host::Workbook& workbook) { workbook.Worksheets()[0]->Cells(2, 3).SetValue(1); });
    auto after = ReadZip(path);
    // Replacing C2's formula drops the part and both references to it, and the save asks for a
    // full recalculation instead.
    EXPECT_EQ(DataOf(after, "xl/calcChain.xml"), "(missing)");
    EXPECT_EQ(DataOf(after, "xl/_rels/workbook.xml.rels").find("calcChain"), std::string::npos);
    EXPECT_EQ(DataOf(after, "[Content_Types].xml").find("calcChain"), std::string::npos);
    EXPECT_NE(DataOf(after, "xl/workbook.xml").find("fullCalcOnLoad=\"1\""), std::string::npos);
}

TEST_F(XlsxSave, NewCellsGoIntoTheirRowsInOrder) {
    RawBook book;
    // Sheet S has B2 in row 2 and an empty row 4 with a spans attribute; Empty has no rows at all.
    book.sheets = {{"S", "<row r=\"2\"><c r=\"B2\"><v>1</v></c></row><row r=\"4\" spans=\"1:1\"/>", ""},
                   {"Empty", "", ""}};
    std::string path = Make(book);
    Change(path, [](host::Workbook& workbook) {
        auto sheet = workbook.Worksheets()[0];
        // The new cells land before and after a cell of an existing row, in an empty row, in a new
        // first row and in a new last row.
        sheet->Cells(2, 1).SetValue(1);
        sheet->Cells(2, 3).SetValue(3);
        sheet->Cells(4, 1).SetValue(4);
        sheet->Cells(1, 1).SetValue(0.5);
        sheet->Cells(5, 2).SetValue(5);
        // The used range grows to cover A1 and the new row 5 before the save.
        EXPECT_EQ(sheet->UsedRange().Address(), "A1:C5");
        workbook.Worksheets()[1]->Cells(3, 3).SetValue(-1);
    });
    auto after = ReadZip(path);
    std::string sheet = DataOf(after, "xl/worksheets/sheet1.xml");
    // Cells sit in column order within their rows and rows in row order; row 4 keeps its spans
    // attribute.
    EXPECT_NE(sheet.find("<sheetData><row r=\"1\"><c r=\"A1\"><v>0.5</v></c></row><row r=\"2\"><c r=\"A2\"><v>1</v></c>"
                         "<c r=\"B2\"><v>1</v></c><c r=\"C2\"><v>3</v></c></row><row r=\"4\" spans=\"1:1\"><c r=\"A4\">"
                         "<v>4</v></c></row><row r=\"5\"><c r=\"B5\"><v>5</v></c></row></sheetData>"),
              std::string::npos)
        << sheet;
    EXPECT_NE(DataOf(after, "xl/worksheets/sheet2.xml")
                  .find("<sheetData><row r=\"3\"><c r=\"C3\"><v>-1</v></c></row></sheetData>"),
              std::string::npos);
}

TEST_F(XlsxSave, NewCellsTakeTheirRowsFormatElseTheirColumns) {
    RawBook book;
    // Cell formats 0, 1 and 2 use number formats 0, 2 and 10. The expectations below show 2 as
    // 0.00 and 10 as a percentage with two decimals.
    book.xfNumFmts = {0, 2, 10};
    // Column C has a format of its own; row 5's own format applies to its new cells, row 2's
    // format does not (no customFormat).
    book.sheets = {{"S",
                    "<row r=\"2\" s=\"1\"><c r=\"B2\"><v>1</v></c></row>"
                    "<row r=\"5\" s=\"2\" customFormat=\"1\"><c r=\"B5\"/></row>",
                    ""}};
    std::string path = folder / "formats.xlsx";
    auto parts = xlsx_test::BookParts(book);
    for (auto& [name, content] : parts) {
        if (name == "xl/worksheets/sheet1.xml") {
            // Adds a cols element before sheetData, giving column C cell format 1.
            content =
                Replaced(content, "<sheetData>", "<cols><col min=\"3\" max=\"3\" style=\"1\"/></cols><sheetData>");
        }
    }
    testing_support::WriteZip(path, parts);
    Change(path, [](host::Workbook& workbook) {
        auto sheet = workbook.Worksheets()[0];
        sheet->Cells(2, 1).SetValue(-1);     // a row without a format of its own
        sheet->Cells(5, 1).SetValue(0.25);   // a formatted row
        sheet->Cells(5, 3).SetValue(0.5);    // the row's format before the column's
        sheet->Cells(9, 3).SetValue(0.125);  // a new row, in the formatted column
    });
    // Reopens the saved file and lists every present cell, in row order, with its displayed text.
    auto app = hostClass.CreateObject();
    auto sheet = app->Workbooks().Open(path)->Worksheets()[0];
    std::vector<std::string> seen;
    sheet->ForEachPresentCell({1, 1, host::kMaxRows, host::kMaxColumns}, [&](host::Cell& cell) {
        seen.push_back(host::ColumnLetters(cell.Column()) + std::to_string(cell.Row()) + "=" + cell.Text());
    });
    // A2 shows General because row 2 lacks customFormat. A5 and C5 take row 5's percentage even
    // though column C has a format of its own. C9, in a new row, takes column C's 0.00, so 0.125
    // shows as 0.13. B5 stays present but empty.
    EXPECT_EQ(seen, (std::vector<std::string>{"A2=-1", "B2=1", "A5=25.00%", "B5=", "C5=50.00%", "C9=0.13"}));
    app->Quit();
}

TEST_F(XlsxSave, TheFileKeepsItsPermissionsAndASymbolicLinkIsSavedThrough) {
    std::string target = Make(TwoSheets(), "target.xlsx");
    chmod(target.c_str(), 0640);
    std::string link = folder / "link.xlsx";
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
    Change(link, [](host::Workbook& book) { book.Worksheets()[0]->Cells(1, 2).SetValue(3); });
    // The link is still a link, so the save wrote to the target instead of replacing the link with
    // a regular file.
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    struct stat st {};
    stat(target.c_str(), &st);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    auto app = hostClass.CreateObject();
    EXPECT_EQ(app->Workbooks().Open(target)->Worksheets()[0]->Cells(1, 2).Stored().number, 3);
    app->Quit();
    // Only the two names remain: no temporary file and no second copy.
    EXPECT_EQ(folder.Files(), (std::vector<std::string>{"link.xlsx", "target.xlsx"}));
}

TEST_F(XlsxSave, ReadOnlyFileOrFolderFailsAndChangesNothing) {
    for (bool readOnlyFolder : {false, true}) {
        std::string path = Make(TwoSheets(), readOnlyFolder ? "in-folder.xlsx" : "file.xlsx");
        std::string before = ReadFile(path);
        // One round makes the file read-only (0444), the other its folder (0555).
        chmod(readOnlyFolder ? folder.Path().c_str() : path.c_str(), readOnlyFolder ? 0555 : 0444);
        auto app = hostClass.CreateObject();
        auto book = app->Workbooks().Open(path);
        book->Worksheets()[0]->Cells(1, 2).SetValue(3);
        try {
            book->Save();
            ADD_FAILURE() << "saved into a read-only " << (readOnlyFolder ? "folder" : "file");
        } catch (const host::Failure& failure) {
            // The description says which of the two blocked the save and names the file.
            EXPECT_EQ(failure.Number(), host::errors::kPermissionDenied);
            EXPECT_NE(failure.Description().find(readOnlyFolder ? "folder" : "is read-only"), std::string::npos)
                << failure.Description();
            EXPECT_NE(failure.Description().find(readOnlyFolder ? "/in-folder.xlsx\"" : "/file.xlsx\""),
                      std::string::npos);
        }
        app->Quit();
        // Restoring write permission on the folder and then on the file lets the next round and
        // the folder's removal go ahead.
        chmod(folder.Path().c_str(), 0755);
        EXPECT_EQ(ReadFile(path), before);
        chmod(path.c_str(), 0644);
    }
    EXPECT_EQ(folder.Files(), (std::vector<std::string>{"file.xlsx", "in-folder.xlsx"}));
}

TEST_F(XlsxSave, AWriteThatFailsMidwayLeavesTheOriginalAndNoTemporaryFile) {
    RawBook book = TwoSheets();
    std::string big;
    // Rows 3 to 2999 make the sheet large, so a new file has many bytes at which a write can fail.
    for (int row = 3; row < 3000; ++row) {
        big += "<row r=\"" + std::to_string(row) + "\"><c r=\"A" + std::to_string(row) + "\"><v>" +
               std::to_string(row * 7) + "</v></c></row>";
    }
    book.sheets[0].sheetData += big;
    std::string path = Make(book);
    std::string before = ReadFile(path);
    auto app = hostClass.CreateObject();
    auto workbook = app->Workbooks().Open(path);
    auto sheet = workbook->Worksheets()[0];
    // Every plain number, not formula results, is scaled by 2.54, so many cells change.
    sheet->ForEachPresentCell(*sheet->UsedRect(), [](host::Cell& cell) {
        if (cell.Stored().kind == host::StoredKind::Number && !cell.Stored().formula) {
            cell.SetValue(cell.Stored().number * 2.54);
        }
    });
    // Faults start at the first byte, after 100 bytes, and halfway through the original file's
    // size.
    for (uint64_t after : {uint64_t{0}, uint64_t{100}, uint64_t{before.size() / 2}}) {
        failWrites = true;
        failAfter = after;
        try {
            workbook->Save();
            ADD_FAILURE() << "a failing write went unnoticed";
        } catch (const host::Failure& failure) {
            EXPECT_NE(failure.Description().find("disk is full"), std::string::npos) << failure.Description();
            EXPECT_NE(failure.Description().find("/book.xlsx\""), std::string::npos);
        }
        // After each failure the original is unchanged and no temporary file remains.
        EXPECT_EQ(ReadFile(path), before);
        EXPECT_EQ(folder.Files(), std::vector<std::string>{"book.xlsx"});
    }
    // The changes are still there, and a save that can write keeps them.
    failWrites = false;
    // Row 5 holds 5*7 = 35 from the generated rows, scaled by 2.54. The product is computed the
    // same way as in the scaling, so exact equality holds.
    EXPECT_EQ(sheet->Cells(5, 1).Stored().number, 35 * 2.54);
    workbook->Save();
    app->Quit();
    app = hostClass.CreateObject();
    EXPECT_EQ(app->Workbooks().Open(path)->Worksheets()[0]->Cells(5, 1).Stored().number, 35 * 2.54);
    app->Quit();
}

// While the new file is written it has no name, so a save killed then leaves nothing behind.
TEST_F(XlsxSave, TheNewFileHasNoNameWhileItIsWritten) {
    // O_TMPFILE on the folder asks for an unnamed file; if the file system refuses, the test is
    // skipped.
    int probe = open(folder.Path().c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (probe < 0) {
        GTEST_SKIP() << "this file system has no unnamed files; the save writes a hidden named one";
    }
    close(probe);
    std::string path = Make(TwoSheets());
    std::vector<std::vector<std::string>> seen;
    host::OpenOptions options;
    // Here the hook only observes: at each write it records the folder's listing and never injects
    // a fault.
    options.writeFault = [&](uint64_t, uint64_t) {
        seen.push_back(folder.Files());
        return false;
    };
    host::FileHost watched({}, options);
    auto watchedApp = watched.CreateObject();
    auto watchedBook = watchedApp->Workbooks().Open(path);
    watchedBook->Worksheets()[0]->Cells(2, 2).SetValue(6.35);
    watchedBook->Save();
    watchedApp->Quit();
    ASSERT_FALSE(seen.empty());
    for (const auto& files : seen) {
        // At every write the folder held only book.xlsx, so the new file had no name while being
        // written.
        EXPECT_EQ(files, std::vector<std::string>{"book.xlsx"});
    }
    EXPECT_EQ(folder.Files(), std::vector<std::string>{"book.xlsx"});
}

TEST_F(XlsxSave, AWorkbookCanBeChangedAndSavedAgain) {
    std::string path = Make(TwoSheets());
    auto app = hostClass.CreateObject();
    auto book = app->Workbooks().Open(path);
    book->Worksheets()[0]->Cells(1, 2).SetValue(1);
    book->Save();
    // The second round of changes and its save act on the same open workbook as the first.
    book->Worksheets()[0]->Cells(2, 2).SetValue(2);
    book->Worksheets()[1]->Cells(1, 1).SetValue(3);
    book->Save();
    app->Quit();
    // The first save asked for recalculation; the second finds it asked for in what it wrote.
    std::string workbook = DataOf(ReadZip(path), "xl/workbook.xml");
    // The attribute appears once; the second save does not add it again.
    EXPECT_NE(workbook.find("</sheets><calcPr calcId=\"191029\" fullCalcOnLoad=\"1\"/></workbook>"), std::string::npos)
        << workbook;
    app = hostClass.CreateObject();
    auto again = app->Workbooks().Open(path);
    EXPECT_EQ(again->Worksheets()[0]->Cells(1, 2).Stored().number, 1);
    EXPECT_EQ(again->Worksheets()[0]->Cells(2, 2).Stored().number, 2);
    EXPECT_EQ(again->Worksheets()[1]->Cells(1, 1).Stored().number, 3);
    app->Quit();
}

TEST_F(XlsxSave, ACopyTakesTheChangesAndTheFileStaysAsItWas) {
    std::string path = Make(TwoSheets());
    std::string before = ReadFile(path);
    auto app = hostClass.CreateObject();
    auto book = app->Workbooks().Open(path);
    // A copy taken before any change has the same bytes as the file itself.
    book->SaveCopyAs(folder / "same.xlsx");
    EXPECT_EQ(ReadFile(folder / "same.xlsx"), before) << "an unchanged copy is the file itself";
    book->Worksheets()[0]->Cells(1, 2).SetValue(25.4);
    book->SaveCopyAs(folder / "copy.xlsx");
    EXPECT_EQ(ReadFile(path), before);
    // A copy onto the workbook's own path is refused.
    EXPECT_THROW(book->SaveCopyAs(path), host::Failure);
    EXPECT_EQ(book->Worksheets()[0]->Cells(1, 2).Stored().number, 25.4);
    // SaveCopyAs does not count as saving, so Save still writes the change.
    book->Save();  // still unsaved after the copy
    app->Quit();
    // The saved sheet equals the copy's sheet, both holding 25.4 in B1.
    EXPECT_EQ(DataOf(ReadZip(path), "xl/worksheets/sheet1.xml"),
              DataOf(ReadZip(folder / "copy.xlsx"), "xl/worksheets/sheet1.xml"));
    EXPECT_NE(ReadFile(path), before);
}

// Another program (or a second conversion of the same file) saved the workbook after it was opened
// here: saving over it would undo that save unseen, so the save fails and the file keeps the other
// program's version, however often it is tried; a copy still takes the workbook as opened here.
TEST_F(XlsxSave, AFileSavedElsewhereAfterOpeningIsNotOverwritten) {
    // The file changes after opening in three ways: a new file renamed over it, bytes appended in
    // place, and a save by another instance through Change.
    enum class Elsewhere { SavedBeside, WrittenInPlace, SecondInstance };
    for (Elsewhere elsewhere : {Elsewhere::SavedBeside, Elsewhere::WrittenInPlace, Elsewhere::SecondInstance}) {
        SCOPED_TRACE(static_cast<int>(elsewhere));
        std::string path = Make(TwoSheets());
        auto app = hostClass.CreateObject();
        auto book = app->Workbooks().Open(path);
        book->Worksheets()[0]->Cells(1, 2).SetValue(25.4);
        switch (elsewhere) {
            case Elsewhere::SavedBeside:
                testing_support::WriteZip(folder / "beside.xlsx", xlsx_test::BookParts(TwoSheets()));
                std::filesystem::rename(folder / "beside.xlsx", path);
                break;
            case Elsewhere::WrittenInPlace:
                // Appending one space changes the content and size while keeping the same file.
                testing_support::WriteFile(path, ReadFile(path) + " ");
                break;
            case Elsewhere::SecondInstance:
                // A second instance sets Other!A1 to 4.5 and saves.
                Change(path, [](host::Workbook& other) { other.Worksheets()[1]->Cells(1, 1).SetValue(4.5); });
                break;
        }
        std::string theirs = ReadFile(path);
        // The second attempt must fail just like the first; the refusal does not lapse after one
        // try.
        for (int attempt = 0; attempt < 2; ++attempt) {
            try {
                book->Save();
                ADD_FAILURE() << "saved over another program's save";
            } catch (const host::Failure& failure) {
                EXPECT_NE(failure.Description().find("/book.xlsx\" was not saved: another program changed it"),
                          std::string::npos)
                    << failure.Description();
            }
            EXPECT_EQ(ReadFile(path), theirs);
            EXPECT_EQ(folder.Files(), std::vector<std::string>{"book.xlsx"});
        }
        book->SaveCopyAs(folder / "copy.xlsx");
        auto copy = app->Workbooks().Open(folder / "copy.xlsx");
        EXPECT_EQ(copy->Worksheets()[0]->Cells(1, 2).Stored().number, 25.4);
        // The copy holds the workbook as opened here: B1 is 25.4 and Other!A1 is still 7, not the
        // other instance's 4.5.
        EXPECT_EQ(copy->Worksheets()[1]->Cells(1, 1).Stored().number, 7);
        app->Quit();
        // Removing the copy means each round starts with book.xlsx alone, which Make then
        // overwrites.
        std::filesystem::remove(folder / "copy.xlsx");
    }
}

// A sheet long enough to be converted in bands of rows on several threads, its numbers shown in
// several formats (dates among them), with words, shared and inline strings between. With a
// formula in it, the sheet stays on one thread: replacing a shared formula's master changes others.
TEST_F(XlsxSave, TheRowsOfALongSheetConvertedSideBySideWriteTheSameFile) {
    // Three bands' worth of rows, so the Long sheet splits into several bands.
    const int32_t rows = 3 * convert::RangeConversion::kRowsPerBand;
    for (bool formula : {false, true}) {
        SCOPED_TRACE(formula ? "with a formula" : "without formulas");
        RawBook book;
        book.numFmts = "<numFmt numFmtId=\"164\" formatCode=\"0.000\"/>";
        book.xfNumFmts = {0, 2, 14, 164};  // General, 0.00, a date, 0.000
        book.sharedStrings = {"<t>note</t>", "<t>12.5</t>"};
        std::string cells;
        for (int32_t row = 1; row <= rows; ++row) {
            std::string r = std::to_string(row);
            // Row 3, for example, gets A3 in cell format 3, B3 = 3.25 in format 0, C3 as shared
            // string 1 ("12.5"), and D3 as "x" since 3 divides by 3. Format 2, the date, falls on
            // A where row%4 is 2 and on B where row%4 is 1.
            cells += "<row r=\"" + r + "\"><c r=\"A" + r + "\" s=\"" + std::to_string(row % 4) + "\"><v>" + r +
                     "</v></c><c r=\"B" + r + "\" s=\"" + std::to_string((row + 1) % 4) + "\"><v>" + r +
                     ".25</v></c><c r=\"C" + r + "\" t=\"s\"><v>" + std::to_string(row % 2) + "</v></c><c r=\"D" + r +
                     "\" t=\"inlineStr\"><is><t>" + (row % 3 != 0 ? "0042" : "x") + "</t></is></c>";
            // Only the middle row gets a formula, in column E, and only in the formula round.
            cells +=
                formula && row == rows / 2 ? "<c r=\"E" + r + "\"><f>A" + r + "*2</f><v>1</v></c></row>" : "</row>";
        }
        book.sheets = {{"Long", cells, ""}, {"Short", "<row r=\"1\"><c r=\"A1\"><v>7</v></c></row>", ""}};
        std::string path = Make(book, formula ? "formula.xlsx" : "plain.xlsx");
        {
            auto app = hostClass.CreateObject();
            // Without formulas, the sheet's rows are converted side by side; the formula keeps it
            // on one thread.
            EXPECT_EQ(app->Workbooks().Open(path)->Worksheets()[0]->RowsSideBySide(), !formula);
            app->Quit();
        }

        // Converts with 2 and 4 threads, expecting the same outcome each time, and returns what
        // the conversion reported.
        std::vector<corpus_test::Converted> told = corpus_test::ExpectTheSameOnThreads(hostClass, path, {2, 4});
        // Every number but the dates' (a quarter of each column), the shared "12.5" of every other
        // row, the inline "0042" of two rows in three, and the short sheet's one.
        EXPECT_EQ(told.size(), static_cast<size_t>(rows / 4 * 3 * 2 + rows / 2 + rows / 3 * 2 + 1));
    }
}

}  // namespace
