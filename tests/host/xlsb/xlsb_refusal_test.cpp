// Broken and hostile .xlsb files: each fails with a description that names the file and says what
// is wrong, before anything is allocated for what a record claims, and the file is left as it was.
#include <gtest/gtest.h>

#include <functional>

#include "host/file_host/file_host.h"
#include "host/whole_book_conversion.h"
#include "host/xlsb/records.h"
#include "host/xlsb/xlsb_book_writer.h"
#include "support/temp_folder.h"
#include "support/test_files.h"

namespace {

using namespace xlsb_test;
using testing_support::Parts;

// The default book has one shared string and only cell format 0, so shared string 1 and cell
// format 3 in the cases below both lie past what the book has.
RawBook Book(const std::string& cells = Row(1) + RkCell(1, 6)) {
    RawBook book;
    book.sharedStrings = {"one"};
    book.sheets = {{"Sheet1", cells, 0, {}}};
    return book;
}

// Every part with that name gets the new content; if no part matches, the parts come back
// unchanged.
Parts WithPart(Parts parts, const std::string& name, const std::string& content) {
    for (auto& part : parts) {
        if (part.first == name) {
            part.second = content;
        }
    }
    return parts;
}

// Every part with that name is removed.
Parts WithoutPart(Parts parts, const std::string& name) {
    std::erase_if(parts, [&](const auto& part) { return part.first == name; });
    return parts;
}

// Records 129 and 145 open the sheet and its cell table, and 146 and 130 close them; the
// open-table case writes only the opening pair and is refused as a table that does not end.
std::string Sheet(const std::string& cells) {
    return Rec(129) + Rec(145) + cells + Rec(146) + Rec(130);
}

// A case pairs a file name and a builder of its parts with a phrase the refusal's description must
// contain.
struct Case {
    std::string file;
    std::function<Parts()> parts;
    std::string says;
};

std::vector<Case> Cases() {
    const std::string sheetPart = "xl/worksheets/sheet1.bin";
    // Eight zero bytes, then a character count of 0x7FFFFFFF, i.e. 2147483647, which the
    // description must quote, and which must be refused before anything of that size is allocated.
    std::string hugeString(8, '\0');
    host::xlsb::AppendU32(hugeString, 0x7FFFFFFF);
    return {
        {"cut-record.xlsb", [=] { return WithPart(BookParts(Book()), sheetPart, Sheet(Row(1)).substr(0, 12)); },
         "past the end of the part"},
        {"long-record.xlsb",
         [=] { return WithPart(BookParts(Book()), sheetPart, Sheet(Row(1)) + std::string("\x02\xFF\xFF\xFF\x7F", 5)); },
         "claims 268435455 bytes, past the end of the part"},
        {"long-size.xlsb",
         [=] { return WithPart(BookParts(Book()), sheetPart, std::string("\x02\xFF\xFF\xFF\xFF\x01", 6)); },
         "a size longer than four bytes"},
        {"huge-string.xlsb", [=] { return WithPart(BookParts(Book()), sheetPart, Sheet(Row(1) + Rec(6, hugeString))); },
         "claims 2147483647 characters"},
        {"short-cell.xlsb", [=] { return WithPart(BookParts(Book()), sheetPart, Sheet(Row(1) + Rec(2, "\1\0\0"))); },
         "shorter than its fields"},
        {"far-string.xlsb", [] { return BookParts(Book(Row(1) + IsstCell(1, 1))); },
         "refers to shared string 1, past the end of the shared strings"},
        {"far-format.xlsb", [] { return BookParts(Book(Row(1) + RkCell(1, 6, 3))); },
         "refers to cell format 3, which the workbook does not have"},
        {"rowless.xlsb", [=] { return WithPart(BookParts(Book()), sheetPart, Sheet(RkCell(1, 6))); },
         "a cell lies outside any row"},
        {"rows-back.xlsb", [] { return BookParts(Book(Row(3) + RkCell(1, 6) + Row(2) + RkCell(1, 6))); },
         "the rows are out of order"},
        {"cells-back.xlsb", [] { return BookParts(Book(Row(1) + RkCell(3, 6) + RkCell(2, 6))); }, "out of order at B1"},
        {"far-row.xlsb", [] { return BookParts(Book(Row(1048577) + RkCell(1, 6))); }, "outside the sheet"},
        {"open-table.xlsb", [=] { return WithPart(BookParts(Book()), sheetPart, Rec(129) + Rec(145) + Row(1)); },
         "the cell table does not end"},
        {"lonely-block.xlsb",
         [] {
             // The block record follows an RK cell, not a formula cell.
             return BookParts(Book(Row(1) + RkCell(1, 6) + FormulaBlock(true, {1, 1, 2, 1})));
         },
         "follows no formula cell"},
        {"no-sheets.xlsb", [] { return WithPart(BookParts(Book()), "xl/workbook.bin", Rec(131) + Rec(132)); },
         "lists no sheets"},
        {"cut-workbook.xlsb",
         [] {
             Parts parts = BookParts(Book());
             for (auto& part : parts) {
                 if (part.first == "xl/workbook.bin") {
                     // Dropping the last 5 bytes of the workbook part cuts off its end.
                     part.second.resize(part.second.size() - 5);
                 }
             }
             return parts;
         },
         "the part \"xl/workbook.bin\" is not valid"},
        // Found by fuzzing: two sheets naming one relationship, so one part.
        {"shared-relationship.xlsb",
         [] {
             RawBook book = Book();
             book.sheets.push_back({"Sheet2", Row(1) + RkCell(1, 6), 0, {}});
             Parts parts = BookParts(book);
             for (auto& part : parts) {
                 if (part.first == "xl/workbook.bin") {
                     // The second sheet's relationship id, written as UTF-16LE text, is swapped
                     // for the first's, so both sheets point to one part.
                     const std::string second("r\0I\0d\0\x32\0", 8);
                     part.second.replace(part.second.find(second), second.size(), std::string("r\0I\0d\0\x31\0", 8));
                 }
             }
             return parts;
         },
         "the sheets \"Sheet1\" and \"Sheet2\" are one part, \"xl/worksheets/sheet1.bin\""},
        {"no-workbook.xlsb", [] { return WithoutPart(BookParts(Book()), "xl/workbook.bin"); },
         "workbook part (xl/workbook.bin) is missing"},
        {"lost-sheet.xlsb", [=] { return WithoutPart(BookParts(Book()), sheetPart); }, "is missing"},
        // A listed sheet whose part holds no worksheet was a sheet of no cells: the other sheets
        // converted, and the run said so.
        {"styles-sheet.xlsb",
         [=] {
             RawBook book = Book();
             book.sheets.push_back({"Second", Row(1) + RkCell(1, 6), 0, {}});
             Parts parts = BookParts(book);
             std::string styles;
             for (const auto& part : parts) {
                 // Keeps the bytes of the last styles part found, or an empty string if there is
                 // none.
                 styles = part.first == "xl/styles.bin" ? part.second : styles;
             }
             // The second sheet's part then holds the styles part's records instead of a
             // worksheet.
             return WithPart(parts, "xl/worksheets/sheet2.bin", styles);
         },
         "on the sheet \"Second\", its part is no worksheet"},
        {"shared-part.xlsb",
         [=] {
             RawBook book = Book();
             book.sheets.push_back({"Second", Row(1) + RkCell(1, 6), 0, {}});
             Parts parts = BookParts(book);
             for (auto& [name, data] : parts) {
                 if (name == "xl/_rels/workbook.bin.rels") {
                     // 21 is the length of "worksheets/sheet2.bin": 11 characters of "worksheets/"
                     // plus 10 of "sheet2.bin".
                     data.replace(data.find("worksheets/sheet2.bin"), 21, "worksheets/sheet1.bin");
                 }
             }
             return parts;
         },
         "the sheets \"Sheet1\" and \"Second\" are one part, \"xl/worksheets/sheet1.bin\""},
        {"cut-strings.xlsb",
         [] { return WithPart(BookParts(Book()), "xl/sharedStrings.bin", Rec(19, std::string("\0\5\0\0\0a\0", 7))); },
         "the part \"xl/sharedStrings.bin\" is not valid"},
    };
}

TEST(XlsbRefusal, DamagedFilesFailClearlyAndStayAsTheyWere) {
    host::FileHost hostClass;
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.file);
        // Each case gets its own temp folder, so no case's file or lock can affect the next.
        testing_support::TempFolder folder;
        std::string path = folder / c.file;
        testing_support::WriteZip(path, c.parts());
        std::string said = corpus_test::ExpectRefused(hostClass, path, c.says);
        // rfind at position 0 is a prefix test: the description must start with the quoted path
        // followed by "is damaged".
        EXPECT_EQ(said.rfind("\"" + path + "\" is damaged", 0), 0u) << said;
    }
}

// What the shared file handling refuses, reached through an .xlsb: a truncated archive, a lock file
// beside it, a read-only file at saving.
TEST(XlsbRefusal, TruncatedLockedAndReadOnlyFilesAreRefused) {
    host::FileHost hostClass;
    testing_support::TempFolder folder;
    std::string cut = folder / "cut.xlsb";
    testing_support::WriteZip(cut, BookParts(Book()));
    std::string bytes = testing_support::ReadFile(cut);
    // Cutting the last 30 bytes removes the end of the zip archive.
    testing_support::WriteFile(cut, bytes.substr(0, bytes.size() - 30));
    std::string locked = folder / "locked.xlsb";
    testing_support::WriteZip(locked, BookParts(Book()));
    // A "~$" file beside the workbook stands for a lock held by another application; only its
    // presence matters.
    testing_support::WriteFile(folder / "~$locked.xlsb", "owner");
    for (const auto& [path, says] : std::vector<std::pair<std::string, std::string>>{
             {cut, "is damaged"}, {locked, "open in another application"}}) {
        auto app = hostClass.CreateObject();
        try {
            app->Workbooks().Open(path);
            ADD_FAILURE() << path << " was accepted";
        } catch (const host::Failure& failure) {
            EXPECT_NE(failure.Description().find(says), std::string::npos) << failure.Description();
        }
        app->Quit();
    }
    std::string readOnly = folder / "read-only.xlsb";
    testing_support::WriteZip(readOnly, BookParts(Book()));
    std::string before = testing_support::ReadFile(readOnly);
    auto app = hostClass.CreateObject();
    auto book = app->Workbooks().Open(readOnly);
    book->Worksheets()[0]->Cells(1, 1).SetValue(2.54);
    ::chmod(readOnly.c_str(), 0444);
    try {
        book->Save();
        ADD_FAILURE() << "saved into a read-only file";
    } catch (const host::Failure& failure) {
        EXPECT_NE(failure.Description().find("is read-only"), std::string::npos) << failure.Description();
    }
    app->Quit();
    // The failed save must leave the file byte-for-byte as it was.
    EXPECT_EQ(testing_support::ReadFile(readOnly), before);
}

}  // namespace
