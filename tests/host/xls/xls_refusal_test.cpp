// .xls files that cannot be converted are refused with a description that names the file and
// says what to do, and stay byte for byte as they were.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>

#include "host/file_host/file_host.h"
#include "host/whole_book_conversion.h"
#include "host/xls/xls_book_writer.h"
#include "support/temp_folder.h"
#include "support/test_files.h"

namespace {

using namespace xls_test;
using testing_support::ReadFile;
using testing_support::TempFolder;
using testing_support::WriteFile;

RawBook Simple() {
    RawBook book;
    RawSheet sheet{"Sheet1"};
    sheet.cells = {NumberRec(0, 0, 15, 1.5), LabelSstRec(1, 0, 15, 0)};
    sheet.cellRows = {0, 1};
    book.sheets = {sheet};
    book.strings = {"one"};
    return book;
}

// The stream of Simple() with a change made to it.
std::string Patched(const std::function<void(std::string&)>& patch) {
    std::string stream = BookStream(Simple());
    patch(stream);
    return Compound(stream);
}

size_t OffsetOf(const std::string& stream, uint16_t type) {
    for (const auto& record : Records(stream)) {
        if (record.type == type) {
            return record.offset;
        }
    }
    ADD_FAILURE() << "no record " << type;
    return 0;
}

struct Case {
    std::string file;
    std::function<std::string()> bytes;
    std::string says;
};

std::vector<Case> Cases() {
    auto compound = [](const std::string& name) { return Compound(std::string(600, 'x'), name); };
    return {
        {"filepass.xls",
         [] {
             RawBook book = Simple();
             book.encrypted = true;
             return Compound(BookStream(book));
         },
         "is password-protected"},
        {"agile.xlsx", [&] { return compound("EncryptedPackage"); }, "is password-protected"},
        {"letter.doc", [&] { return compound("WordDocument"); }, "is not an Excel workbook"},
        {"excel3.xls", [] { return Rec(0x0209, U16(0) + U16(0x10) + U16(0)) + Rec(0x000A, ""); }, "Excel 2.x to 4.0"},
        {"excel4.xls", [] { return Rec(0x0409, U16(0) + U16(0x10) + U16(0)) + Rec(0x000A, ""); }, "Excel 2.x to 4.0"},
        {"cut.xls", [] { return Patched([](std::string& s) { s.resize(s.size() - 10); }); }, "runs past the end"},
        {"no-eof.xls", [] { return Patched([](std::string& s) { s.resize(s.size() - 4); }); }, "has no EOF record"},
        {"no-bof.xls", [] { return Patched([](std::string& s) { s[0] = 0x10; }); }, "does not begin with a BOF"},
        {"version.xls", [] { return Patched([](std::string& s) { s[5] = 0x07; }); }, "unknown version"},
        {"lost-sheet.xls", [] { return Patched([](std::string& s) { s[OffsetOf(s, 0x0085) + 7] = 0x7F; }); },
         "lies past the end of the workbook stream"},
        {"twins.xls",  // found by fuzzing: two sheets on one substream changed the same records
         [] {
             RawBook book = Simple();
             book.sheets.push_back(book.sheets[0]);
             book.sheets[1].name = "Twin";
             std::string stream = BookStream(book);
             std::vector<StreamRecord> records = Records(stream);
             std::vector<size_t> sheets;
             for (const auto& record : records) {
                 if (record.type == 0x0085) {
                     sheets.push_back(record.offset);
                 }
             }
             stream.replace(sheets[1] + 4, 4, stream.substr(sheets[0] + 4, 4));
             return Compound(stream);
         },
         "no substream of its own"},
        // A sheet listed at a substream that is not a worksheet's was skipped: the other sheets
        // converted, and the run said so.
        {"globals-sheet.xls",
         [] {
             RawBook book = Simple();
             book.sheets.push_back(book.sheets[0]);
             book.sheets[1].name = "Second";
             std::string stream = BookStream(book);
             size_t second = 0;
             for (const auto& record : Records(stream)) {
                 second = record.type == 0x0085 ? record.offset : second;
             }
             stream.replace(second + 4, 4, U32(0));
             return Compound(stream);
         },
         "the sheet \"Second\": its place in the workbook stream is the start of the workbook's globals"},
        {"chart-sheet.xls",
         [] {
             RawBook book = Simple();
             book.biff5 = true;
             book.sheets.push_back(book.sheets[0]);
             book.sheets[1].name = "Chart";
             book.sheets[1].substream = 0x0020;
             std::string stream = BookStream(book);
             std::vector<size_t> sheets;
             for (const auto& record : Records(stream)) {
                 if (record.type == 0x0085) {
                     sheets.push_back(record.offset);
                 }
             }
             stream.replace(sheets[0] + 4, 4, stream.substr(sheets[1] + 4, 4));
             return Compound(stream, "Book");
         },
         "the sheet \"Sheet1\": its place in the workbook stream is the start of no worksheet"},
        {"lost-string.xls", [] { return Patched([](std::string& s) { s[OffsetOf(s, 0x00FD) + 10] = 5; }); },
         "shared string that does not exist"},
        {"wide.xls", [] { return Patched([](std::string& s) { s[OffsetOf(s, 0x0203) + 7] = 1; }); },
         "outside the sheet's 256 columns"},
        {"short-record.xls",
         [] {
             return Patched([](std::string& s) {
                 size_t at = OffsetOf(s, 0x0203);
                 s.replace(at, 18, Rec(0x0203, U16(0) + U16(0) + U16(15) + U32(0)) + Rec(0x0000, ""));
             });
         },
         "shorter than its fields"},
        {"container.xls",
         [] {
             std::string file = Compound(BookStream(Simple()));
             file[0x1E] = 0x30;  // a sector shift no compound file has
             return file;
         },
         "is damaged"},
    };
}

TEST(XlsRefusal, BadFilesFailClearlyAndStayAsTheyWere) {
    host::FileHost hostClass;
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.file);
        TempFolder folder;
        std::string path = folder / c.file;
        WriteFile(path, c.bytes());
        std::string said = corpus_test::ExpectRefused(hostClass, path, c.says);
        EXPECT_TRUE(said.ends_with('.')) << said;
    }
}

TEST(XlsRefusal, WorkbooksOpenElsewhereOrReadOnlyAreLeftAsTheyWere) {
    TempFolder folder;
    host::FileHost hostClass;
    std::string path = folder / "book.xls";
    WriteBook(path, Simple());
    std::string before = ReadFile(path);

    WriteFile(folder / "~$book.xls", "owner");
    auto app = hostClass.CreateObject();
    try {
        app->Workbooks().Open(path);
        ADD_FAILURE() << "opened beside a lock file";
    } catch (const host::Failure& failure) {
        EXPECT_NE(failure.Description().find("is open in another application"), std::string::npos);
    }
    std::remove((folder / "~$book.xls").c_str());

    chmod(path.c_str(), 0444);
    auto book = app->Workbooks().Open(path);
    book->Worksheets()[0]->Cells(1, 1).SetValue(3.81);
    try {
        book->Save();
        ADD_FAILURE() << "saved over a read-only file";
    } catch (const host::Failure& failure) {
        EXPECT_NE(failure.Description().find("is read-only"), std::string::npos) << failure.Description();
    }
    app->Quit();
    EXPECT_EQ(ReadFile(path), before);
    EXPECT_EQ(folder.Files(), std::vector<std::string>{"book.xls"});
}

}  // namespace
