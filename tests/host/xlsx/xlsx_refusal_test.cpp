// Broken, foreign and hostile files: each fails with a description that names the file and says
// what it is, quickly and within bounded memory, and the file is left as it was.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>

#include "host/file_host/file_host.h"
#include "host/whole_book_conversion.h"
#include "host/xlsx/xlsx_book_writer.h"
#include "support/temp_folder.h"
#include "support/test_files.h"

namespace {

using testing_support::Parts;
using xlsx_test::RawBook;

// Builds the smallest workbook the cases start from. It has one sheet named Sheet1 holding
// sheetData (by default a single 1 in A1) and one shared string, so index 0 is the only valid
// shared-string index.
RawBook Book(const std::string& sheetData = "<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>") {
    RawBook book;
    book.sharedStrings = {"<t>one</t>"};
    book.sheets = {{"Sheet1", sheetData, ""}};
    return book;
}

// Returns a copy of parts in which the first part called name holds content. A name not yet
// present is appended as a new part, so the same helper can both corrupt an existing part and add
// a new one.
Parts WithPart(Parts parts, const std::string& name, const std::string& content) {
    for (auto& part : parts) {
        if (part.first == name) {
            part.second = content;
            return parts;
        }
    }
    parts.emplace_back(name, content);
    return parts;
}

// Swaps the workbook's main content type for type. The first part must hold the content-type list
// and contain that type. Every other part stays as built, so only the declared kind of document
// changes.
Parts WithType(const std::string& type) {
    Parts parts = xlsx_test::BookParts(Book());
    std::string& types = parts[0].second;
    const std::string workbookType = "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml";
    types.replace(types.find(workbookType), workbookType.size(), type);
    return parts;
}

// Offsets, from the start of a ZIP central directory file header, of its 4-byte little-endian
// compressed and uncompressed size fields.
constexpr size_t kCompressedSize = 20;
constexpr size_t kUncompressedSize = 24;

// Sets a size that the central directory records for an entry (by default the uncompressed one).
void PatchDeclaredSize(std::string& zip, const std::string& name, uint32_t size, size_t field = kUncompressedSize) {
    // rfind takes the name's last occurrence, which comes after the local header copy and the data
    // and so lies in the central directory. The fixed part of that header is 46 bytes long and
    // ends just before the name.
    size_t at = zip.rfind(name);
    ASSERT_NE(at, std::string::npos);
    size_t header = at - 46;
    // The signature check catches a match that is not a central directory name, so a wrong match
    // fails the test instead of patching unrelated bytes. ASSERT in a void function returns at
    // once.
    ASSERT_EQ(zip.substr(header, 4), std::string("PK\x01\x02", 4));
    // Writes size least significant byte first, as ZIP stores it: 100 becomes the bytes 0x64 0x00
    // 0x00 0x00.
    for (int i = 0; i < 4; ++i) {
        zip[header + field + i] = static_cast<char>((size >> (8 * i)) & 0xFF);
    }
}

// Builds a document whose entities nest by tens: lol1 holds ten references to lol, and each lolN
// holds ten references to lolN-1. The single &lol9; in root would therefore expand to 10^9 copies
// of "lol" if the entities were expanded.
std::string Laughs(const std::string& root) {
    std::string doc = "<?xml version=\"1.0\"?><!DOCTYPE lolz [<!ENTITY lol \"lol\">";
    for (int i = 1; i < 10; ++i) {
        doc += "<!ENTITY lol" + std::to_string(i) + " \"";
        for (int k = 0; k < 10; ++k) {
            // For i equal to 1 the suffix is empty, so lol1 refers to the base entity lol rather
            // than to a lol0 that is never declared.
            doc += "&lol" + (i == 1 ? std::string() : std::to_string(i - 1)) + ";";
        }
        doc += "\">";
    }
    return doc + "]>" + root;
}

// One refusal case: the file name it is created under, a function that writes the file at a given
// path, and a phrase the failure description has to contain.
struct Case {
    std::string file;
    std::function<void(const std::string& path)> make;
    std::string says;
};

void Zip(const std::string& path, const Parts& parts) {
    testing_support::WriteZip(path, parts);
}

std::vector<Case> Cases() {
    const std::string main = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
    // Turns one row set into a maker, so each cell-level case below differs from the others only
    // in its sheetData.
    auto bookWith = [](const std::string& sheetData) {
        return [sheetData](const std::string& path) { Zip(path, xlsx_test::BookParts(Book(sheetData))); };
    };
    // Writes a workbook whose sheet has 399 rows (rows 1 to 399), then rewrites the archive's
    // bytes through patch. All the size patches below act on this archive.
    auto patched = [](std::function<void(std::string&)> patch) {
        return [patch](const std::string& path) {
            RawBook book = Book();
            std::string rows;
            for (int row = 1; row < 400; ++row) {
                rows +=
                    "<row r=\"" + std::to_string(row) + "\"><c r=\"A" + std::to_string(row) + "\"><v>1</v></c></row>";
            }
            book.sheets[0].sheetData = rows;
            Zip(path, xlsx_test::BookParts(book));
            std::string bytes = testing_support::ReadFile(path);
            // The size cases set the sheet part's declared uncompressed size to 3,000,000,000
            // bytes (over 2 GB, which is 2,147,483,648), to 900,000,000, or to 100, which is less
            // than the real size. One case instead sets the compressed size of _rels/.rels to
            // 4,294,967,118.
            patch(bytes);
            testing_support::WriteFile(path, bytes);
        };
    };
    // In the cell cases, XFE is one column past XFD, the last of 16,384 columns, and row 1048577
    // is one past the last of 1,048,576 rows. The wide row's second cell, having no r, would
    // follow XFD. Shared-string index 1 is past the single string at 0, 1e999 overflows a double,
    // "twice" puts A1 between two B1s, and si 4 has no master.
    return {
        {"empty.xlsx", [](const std::string& path) { testing_support::WriteFile(path, ""); }, "is empty"},
        {"notes.xlsx", [](const std::string& path) { testing_support::WriteFile(path, "just some text\n"); },
         "is not an Excel workbook"},
        {"archive.xlsx",
         [](const std::string& path) {
             Zip(path, {{"readme.txt", "hello"}});
         },
         "is not an Excel workbook"},
        {"letter.odt",
         [](const std::string& path) {
             Zip(path, {{"mimetype", "application/vnd.oasis.opendocument.text"}, {"content.xml", "<x/>"}});
         },
         "OpenDocument text document"},
        {"letter.xlsx",
         [](const std::string& path) {
             Zip(path, WithType("application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"));
         },
         "Word document"},
        {"binary.xlsx",
         [](const std::string& path) {
             Zip(path, WithType("application/vnd.ms-excel.sheet.binary.macroEnabled.main"));
         },
         "is damaged"},
        {"cut.xlsx",
         [](const std::string& path) {
             // Dropping the final 30 bytes cuts off the archive's tail, where the ZIP end of
             // central directory record sits.
             Zip(path, xlsx_test::BookParts(Book()));
             std::string bytes = testing_support::ReadFile(path);
             testing_support::WriteFile(path, bytes.substr(0, bytes.size() - 30));
         },
         "is damaged"},
        {"laughs.xlsx",
         [main](const std::string& path) {
             // The workbook part itself carries the entity expansion; the next case puts it in a
             // sheet part instead.
             Zip(path, WithPart(xlsx_test::BookParts(Book()), "xl/workbook.xml",
                                Laughs("<workbook xmlns=\"" + main + "\">&lol9;</workbook>")));
         },
         "document type declaration"},
        {"laughs-in-sheet.xlsx",
         [main](const std::string& path) {
             Zip(path, WithPart(xlsx_test::BookParts(Book()), "xl/worksheets/sheet1.xml",
                                Laughs("<worksheet xmlns=\"" + main + "\"><sheetData/>&lol9;</worksheet>")));
         },
         "document type declaration"},
        {"garbled.xlsx",
         [](const std::string& path) {
             // "<workbook" is an unclosed start tag, so the part cannot be parsed at all.
             Zip(path, WithPart(xlsx_test::BookParts(Book()), "xl/workbook.xml", "<workbook"));
         },
         "is not valid XML"},
        {"no-sheets.xlsx",
         [main](const std::string& path) {
             Zip(path, WithPart(xlsx_test::BookParts(Book()), "xl/workbook.xml",
                                "<workbook xmlns=\"" + main + "\"><sheets/></workbook>"));
         },
         "lists no sheets"},
        {"lost-sheet.xlsx",
         [](const std::string& path) {
             Parts parts = xlsx_test::BookParts(Book());
             // Erase-remove drops the sheet part while workbook.xml and its relationships still
             // point to it.
             parts.erase(std::remove_if(parts.begin(), parts.end(),
                                        [](const auto& part) { return part.first == "xl/worksheets/sheet1.xml"; }),
                         parts.end());
             Zip(path, parts);
         },
         "is missing"},
        // Two sheets naming one relationship: found by fuzzing the .xlsb counterpart.
        {"shared-relationship.xlsx",
         [](const std::string& path) {
             xlsx_test::RawBook book = Book();
             // The second sheet has no rows.
             book.sheets.push_back({"Two", "", ""});
             Parts parts = xlsx_test::BookParts(book);
             for (auto& part : parts) {
                 if (part.first == "xl/workbook.xml") {
                     // Replaces the first "\"rId2\"" (6 characters with its quotes) by "\"rId1\"",
                     // so both sheet entries in the workbook name the first relationship.
                     part.second.replace(part.second.find("\"rId2\""), 6, "\"rId1\"");
                 }
             }
             Zip(path, parts);
         },
         "the sheets \"Sheet1\" and \"Two\" are one part"},
        // Two sheets on one part would have its cells converted twice over.
        {"shared-part.xlsx",
         [](const std::string& path) {
             RawBook book = Book();
             // Here the sheet entries keep distinct relationships, but the rewritten 21-character
             // target sends the second relationship to sheet1.xml as well.
             book.sheets.push_back({"Second", "<row r=\"1\"><c r=\"A1\"><v>2</v></c></row>", ""});
             Parts parts = xlsx_test::BookParts(book);
             for (auto& [name, data] : parts) {
                 if (name == "xl/_rels/workbook.xml.rels") {
                     data.replace(data.find("worksheets/sheet2.xml"), 21, "worksheets/sheet1.xml");
                 }
             }
             Zip(path, parts);
         },
         "the sheets \"Sheet1\" and \"Second\" are one part"},
        {"far-cell.xlsx", bookWith("<row r=\"1\"><c r=\"XFE1\"><v>1</v></c></row>"), "not a cell of a sheet"},
        {"far-row.xlsx", bookWith("<row r=\"1048577\"><c><v>1</v></c></row>"), "outside the sheet"},
        {"wide-row.xlsx", bookWith("<row r=\"1\"><c r=\"XFD1\"><v>1</v></c><c><v>2</v></c></row>"),
         "more cells than a sheet has columns"},
        {"string-past.xlsx", bookWith("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>1</v></c></row>"),
         "past the end of the shared strings"},
        {"style-past.xlsx", bookWith("<row r=\"1\"><c r=\"A1\" s=\"7\"><v>1</v></c></row>"), "cell format 7"},
        {"odd-type.xlsx", bookWith("<row r=\"1\"><c r=\"A1\" t=\"q\"><v>1</v></c></row>"), "is unknown"},
        {"not-a-number.xlsx", bookWith("<row r=\"1\"><c r=\"A1\"><v>1,5</v></c></row>"), "is not a number"},
        {"not-a-boolean.xlsx", bookWith("<row r=\"1\"><c r=\"B1\" t=\"b\"><v>2</v></c></row>"),
         "\"2\" in cell B1 is not a boolean"},
        {"not-a-date.xlsx", bookWith("<row r=\"1\"><c r=\"C1\" t=\"d\"><v>yesterday</v></c></row>"),
         "\"yesterday\" in cell C1 is not a date"},
        {"infinite.xlsx", bookWith("<row r=\"1\"><c r=\"A1\"><v>1e999</v></c></row>"), "is not a number"},
        {"twice.xlsx",
         bookWith("<row r=\"1\"><c r=\"B1\"><v>1</v></c><c r=\"A1\"><v>2</v></c><c r=\"B1\"><v>3</v></c></row>"),
         "appears twice"},
        {"orphan.xlsx", bookWith("<row r=\"1\"><c r=\"A1\"><f t=\"shared\" si=\"4\"/><v>1</v></c></row>"),
         "shared formula 4"},
        {"huge.xlsx",
         patched([](std::string& zip) { PatchDeclaredSize(zip, "xl/worksheets/sheet1.xml", 3000000000u); }),
         "larger than 2 GB"},
        {"bomb.xlsx", patched([](std::string& zip) { PatchDeclaredSize(zip, "xl/worksheets/sheet1.xml", 900000000u); }),
         "archive bomb"},
        {"shrunk.xlsx", patched([](std::string& zip) { PatchDeclaredSize(zip, "xl/worksheets/sheet1.xml", 100u); }),
         "does not decompress"},
        // Found by fuzzing: a part of a few bytes that claims 4 GB of compressed data.
        {"claims-more.xlsx",
         patched([](std::string& zip) { PatchDeclaredSize(zip, "_rels/.rels", 4294967118u, kCompressedSize); }),
         "records a size that the archive cannot hold"},
        {"stored-longer.xlsx",
         [](const std::string& path) {
             // This archive is written by WriteZip with its third argument true. The sheet part's
             // declared size is then patched to 60,000,000 bytes, more than the file holds.
             testing_support::WriteZip(path, xlsx_test::BookParts(Book()), true);
             std::string bytes = testing_support::ReadFile(path);
             PatchDeclaredSize(bytes, "xl/worksheets/sheet1.xml", 60000000u);
             testing_support::WriteFile(path, bytes);
         },
         "records a size that the archive cannot hold"},
        {"locked.xlsx",
         [](const std::string& path) {
             Zip(path, xlsx_test::BookParts(Book()));
             // The folder keeps its trailing slash, so appending a file name puts that file beside
             // the workbook.
             std::string folder = path.substr(0, path.find_last_of('/') + 1);
             // An owner file named "~$" plus the workbook's name sits beside it; only its name
             // matters, not its content.
             testing_support::WriteFile(folder + "~$locked.xlsx", "owner");
         },
         "open in another application"},
        {"office.xlsx",
         [](const std::string& path) {
             Zip(path, xlsx_test::BookParts(Book()));
             std::string folder = path.substr(0, path.find_last_of('/') + 1);
             // The same check with an owner file of the ".~lock.<name>#" form.
             testing_support::WriteFile(folder + ".~lock.office.xlsx#", "owner");
         },
         "open in another application"},
    };
}

TEST(XlsxRefusal, BadFilesFailClearlyAndStayAsTheyWere) {
    host::FileHost hostClass;
    for (const Case& c : Cases()) {
        // All cases run in one test, so the trace tags each failure with its case's file name.
        SCOPED_TRACE(c.file);
        // Each case gets its own temporary folder, so an owner file written for one case cannot
        // affect another.
        testing_support::TempFolder folder;
        std::string path = folder / c.file;
        c.make(path);
        // Passes the host, the path and the phrase from says.
        corpus_test::ExpectRefused(hostClass, path, c.says);
    }
}

TEST(XlsxRefusal, MissingFilesAndFoldersAreNotWorkbooks) {
    testing_support::TempFolder folder;
    host::FileHost hostClass;
    auto app = hostClass.CreateObject();
    try {
        // The folder is new and empty, so the file cannot exist. ADD_FAILURE marks an Open that
        // returned instead of throwing.
        app->Workbooks().Open(folder / "gone.xlsx");
        ADD_FAILURE();
    } catch (const host::Failure& failure) {
        EXPECT_EQ(failure.Number(), host::errors::kFileNotFound);
        // The description quotes the full temporary path, so only its end is matched.
        EXPECT_NE(failure.Description().find("/gone.xlsx\" could not be found"), std::string::npos);
    }
    // A folder named like a workbook has to be refused as a folder rather than read.
    std::filesystem::create_directory(folder / "dir.xlsx");
    try {
        app->Workbooks().Open(folder / "dir.xlsx");
        ADD_FAILURE();
    } catch (const host::Failure& failure) {
        EXPECT_NE(failure.Description().find("is a folder"), std::string::npos);
    }
    // Neither failed open left a workbook in the collection.
    EXPECT_EQ(app->Workbooks().Count(), 0);
    app->Quit();
}

TEST(XlsxRefusal, TheHostHasNoOtherInstanceToAttachTo) {
    host::FileHost hostClass;
    // No instance exists to attach to, so GetObject throws. Each CreateObject starts a new
    // instance, so two calls give distinct objects.
    EXPECT_THROW(hostClass.GetObject(), host::Failure);
    auto first = hostClass.CreateObject();
    auto second = hostClass.CreateObject();
    EXPECT_NE(first, second);
    first->Quit();
    second->Quit();
}

}  // namespace
