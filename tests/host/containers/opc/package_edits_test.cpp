// Edits of a part and of a package: edits that overlap, repeat or run outside their part are
// refused; the same edit asked for twice is made once; a package whose rewritten small parts do not
// read back is refused before anything is written.
#include <gtest/gtest.h>

#include <memory>

#include "host/containers/opc/main_document.h"
#include "host/containers/opc/package_book.h"
#include "host/containers/zip/splice.h"
#include "host/files/opened_file.h"
#include "host/xlsx/xlsx_book_writer.h"
#include "support/temp_folder.h"
#include "support/test_files.h"

namespace {

using host::Splice;

// Each case applies its splices to the ten bytes "abcdefghij"; a splice is a begin, an end and the
// bytes that replace that range, with all offsets in the original string whatever the list order.
// In the first case {0, 2} drops "ab", {4, 4} puts "+" before "e" and {6, 7} turns "g" into "X",
// giving "cd+efXhij".
TEST(Splices, AreMadeInPlaceOrRefusedWhenTheyContradictEachOther) {
    struct Case {
        const char* name;
        std::vector<Splice> splices;
        const char* result;  // null: refused
    };
    // Two different insertions at one offset are kept in list order, but two identical ones are
    // refused. Ranges that overlap, an insertion strictly inside a removal, an end past 10 and a
    // begin after the end are refused too; an insertion exactly where a removal ends is allowed.
    const Case cases[] = {
        {"replace, delete and insert", {{6, 7, "X"}, {0, 2, ""}, {4, 4, "+"}}, "cd+efXhij"},
        {"insertions at one place keep their order", {{3, 3, "1"}, {3, 3, "2"}}, "abc12defghij"},
        {"an insertion where a deletion ends", {{2, 4, ""}, {4, 4, "!"}}, "ab!efghij"},
        {"edits that touch", {{0, 5, "A"}, {5, 10, "B"}}, "AB"},
        {"an edit at the very end", {{10, 10, "."}}, "abcdefghij."},
        {"overlapping ranges", {{2, 6, ""}, {4, 8, ""}}, nullptr},
        {"the same range removed twice", {{2, 6, ""}, {2, 6, ""}}, nullptr},
        {"the same insertion twice", {{3, 3, "x"}, {3, 3, "x"}}, nullptr},
        {"an insertion inside a removal", {{2, 6, ""}, {4, 4, "x"}}, nullptr},
        {"past the end", {{8, 12, ""}}, nullptr},
        {"backwards", {{6, 4, ""}}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.result) {
            EXPECT_EQ(host::ApplySplices("abcdefghij", c.splices), c.result);
        } else {
            EXPECT_THROW(host::ApplySplices("abcdefghij", c.splices), host::SpliceConflict);
        }
    }
    // The pieces a large part is written in check their splices the same way.
    std::vector<host::PartPiece> pieces(1);
    // One piece whose end is 10, so the repeated removal of 2..6 falls within it and must be
    // refused just as ApplySplices refuses it.
    pieces[0].end = 10;
    EXPECT_THROW(host::AssignSplices(pieces, {{2, 6, ""}, {2, 6, ""}}), host::SpliceConflict);
}

// Each test gets its own temporary folder, and SetUp writes a fresh book.xlsx there first, so
// edits saved by one test never reach another.
class PackageEdits : public ::testing::Test {
protected:
    testing_support::TempFolder folder;
    std::string path = folder / "book.xlsx";

    // The book is one sheet plus a calcChain part named in three places: its own entry, a
    // relationship in the workbook's relationships and an override in the content types. Removing
    // it cleanly means touching all three.
    void SetUp() override {
        xlsx_test::RawBook book;
        book.sheets = {{"One", "<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>", ""}};
        testing_support::Parts parts = xlsx_test::BookParts(book);
        // A calculation chain, named by the workbook's relationships and the content types.
        for (auto& [name, data] : parts) {
            if (name == "xl/_rels/workbook.xml.rels") {
                // Inserted just before the last closing tag, so the added element stays inside the
                // root element.
                data.insert(data.rfind("</Relationships>"),
                            "<Relationship Id=\"rIdC\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                            "relationships/calcChain\" Target=\"calcChain.xml\"/>");
            } else if (name == "[Content_Types].xml") {
                data.insert(data.rfind("</Types>"),
                            "<Override PartName=\"/xl/calcChain.xml\" ContentType=\"application/"
                            "vnd.openxmlformats-officedocument.spreadsheetml.calcChain+xml\"/>");
            }
        }
        parts.push_back(
            {"xl/calcChain.xml", "<calcChain xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"/>"});
        testing_support::WriteZip(path, parts);
    }

    // Reads the package from disk each time it is called, so an Open after Save sees only what was
    // written.
    std::unique_ptr<host::PackageBook> Open() {
        auto book = std::make_unique<host::PackageBook>();
        book->path = path;
        book->package = std::make_unique<host::ZipPackage>(std::make_unique<host::OpenedFile>(path), nullptr);
        book->LoadPackageParts();
        return book;
    }

    // SetUp's book always has a calcChain relationship, so the returned pointer is dereferenced
    // directly.
    static const host::Relationship& Chain(const host::PackageBook& book) {
        return *book.RelationshipOfType("calcChain");
    }

    // Every zip entry's name mapped to its bytes as they now are on disk.
    std::map<std::string, std::string> Entries() {
        std::map<std::string, std::string> entries;
        for (const auto& entry : testing_support::ReadZip(path)) {
            entries[entry.name] = entry.data;
        }
        return entries;
    }
};

// Saving must drop the part, its relationship and its content-type override, each checked below,
// even though the removal was asked for twice.
TEST_F(PackageEdits, ARelationshipRemovedTwiceIsRemovedOnce) {
    auto book = Open();
    host::PackageEdits edits(*book);
    edits.Remove(book->workbookRelsName, Chain(*book));
    edits.Remove(book->workbookRelsName, Chain(*book));
    edits.Save({});
    auto entries = Entries();
    EXPECT_EQ(entries.count("xl/calcChain.xml"), 0u);
    EXPECT_EQ(entries["xl/_rels/workbook.xml.rels"].find("calcChain"), std::string::npos);
    EXPECT_EQ(entries["[Content_Types].xml"].find("calcChain"), std::string::npos);
    // Both read back whole.
    auto again = Open();
    EXPECT_EQ(again->RelationshipOfType("calcChain"), nullptr);
    EXPECT_NE(again->RelationshipOfType("styles"), nullptr);
}

// Each case opens a fresh book, makes its edits, and expects Save to throw a Failure whose text
// starts with the path and names the problem. The bytes on disk must still match those read before
// any case ran.
TEST_F(PackageEdits, ContradictingOrUnreadableEditsAreRefusedAndTheFileKept) {
    const std::string before = testing_support::ReadFile(path);
    struct Case {
        const char* name;
        std::function<void(host::PackageBook&, host::PackageEdits&)> edit;
        const char* says;
    };
    const Case cases[] = {
        {"overlapping edits",
         [](host::PackageBook& book, host::PackageEdits& edits) {
             const auto& span = Chain(book).span;
             edits.Splice(book.workbookRelsName, {{span.begin, span.end, ""}});
             // Shifted by one byte, this range overlaps the first one from begin + 1 to end.
             edits.Splice(book.workbookRelsName, {{span.begin + 1, span.end + 1, ""}});
         },
         "contradict each other"},
        {"broken relationships",
         [](host::PackageBook& book, host::PackageEdits& edits) {
             const auto& span = Chain(book).span;
             // The relationship element is replaced by an unclosed start of a tag, leaving the
             // relationships part malformed.
             edits.Splice(book.workbookRelsName, {{span.begin, span.end, "<Relationship"}});
         },
         "its part \"xl/_rels/workbook.xml.rels\" came out unreadable"},
        {"broken content types",
         [](host::PackageBook&, host::PackageEdits& edits) {
             // A stray "<" at the very start of the content types.
             edits.Splice(host::kContentTypesPart, {{0, 0, "<"}});
         },
         "its part \"[Content_Types].xml\" came out unreadable"},
        {"a broken workbook part",
         [](host::PackageBook& book, host::PackageEdits& edits) {
             // A closing tag that matches nothing, put before the workbook part's first byte.
             edits.Splice(book.workbookPartName, {{0, 0, "</x>"}});
         },
         "its part \"xl/workbook.xml\" came out unreadable"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto book = Open();
        host::PackageEdits edits(*book);
        c.edit(*book, edits);
        try {
            edits.Save({});
            ADD_FAILURE() << "saved";
        } catch (const host::Failure& failure) {
            // rfind from position 0 can only match at the start, so this checks that the
            // description begins with the quoted path and "could not be saved".
            EXPECT_EQ(failure.Description().rfind("\"" + path + "\" could not be saved", 0), 0u)
                << failure.Description();
            EXPECT_NE(failure.Description().find(c.says), std::string::npos) << failure.Description();
        }
        // The refusal comes before anything is written: the file is still byte for byte what it
        // was.
        EXPECT_EQ(testing_support::ReadFile(path), before);
    }
}

}  // namespace
