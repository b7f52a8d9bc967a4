// .ods files and other OpenDocument files that are refused: each refusal names the file and the
// reason, and the file is left as it was.
#include <gtest/gtest.h>

#include <functional>

#include "host/file_host/file_host.h"
#include "host/ods/ods_book_writer.h"
#include "host/whole_book_conversion.h"
#include "support/temp_folder.h"
#include "support/test_files.h"

namespace {

using testing_support::Parts;

// Replaces the data of the entry named name, or appends that entry if no entry has it. parts is
// taken by value, so the shared base book stays the same for every case built from it.
Parts With(Parts parts, const std::string& name, const std::string& content) {
    for (auto& [entry, data] : parts) {
        if (entry == name) {
            data = content;
            return parts;
        }
    }
    parts.push_back({name, content});
    return parts;
}

// Removes every entry with this name; a name that no entry has leaves parts as it was.
Parts Without(Parts parts, const std::string& name) {
    std::erase_if(parts, [&name](const auto& part) { return part.first == name; });
    return parts;
}

// A whole book with one table "S" whose rows are the given table-row markup.
Parts WithRows(const std::string& rows) {
    ods_test::RawBook book;
    book.tables.push_back({"S", rows});
    return ods_test::BookParts(book);
}

// content.xml with body placed directly inside office:spreadsheet. Content("") gives a spreadsheet
// that has no table at all.
std::string Content(const std::string& body) {
    return std::string("<office:document-content ") + ods_test::kNamespaces + "><office:body><office:spreadsheet>" +
           body + "</office:spreadsheet></office:body></office:document-content>";
}

// name is the file name in the temporary folder, so its extension decides what kind of file is
// written. make writes that file, and reason is the text the refusal must contain.
struct RefusalCase {
    const char* name;
    std::function<void(const std::string&)> make;
    const char* reason;
};

TEST(OdsRefusal, EachNamesTheFileAndTheReasonAndLeavesItAsItWas) {
    // Every zip-based case starts from this valid one-cell book and changes one part, so the
    // refusal comes from that change alone.
    const Parts book = WithRows("<table:table-row><table:table-cell/></table:table-row>");
    // Only the root start tag of a flat document, cut off inside its mimetype. Each case appends
    // the kind and closes the tag.
    const char kFlat[] =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<office:document "
        "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" office:version=\"1.3\" "
        "office:mimetype=\"application/vnd.oasis.opendocument.";
    const RefusalCase cases[] = {
        {"secret.ods",
         [&](const std::string& path) {
             // The manifest marks content.xml with encryption-data, and that alone has to be
             // refused as password-protected.
             testing_support::WriteZip(
                 path, With(book, "META-INF/manifest.xml",
                            "<manifest:manifest xmlns:manifest=\"urn:oasis:names:tc:opendocument:xmlns:manifest:1.0\">"
                            "<manifest:file-entry manifest:full-path=\"content.xml\"><manifest:encryption-data/>"
                            "</manifest:file-entry></manifest:manifest>"));
         },
         "is password-protected"},
        {"flat.fods",
         [&](const std::string& path) { testing_support::WriteFile(path, kFlat + std::string("spreadsheet\">")); },
         "flat XML OpenDocument spreadsheet (.fods)"},
        {"flat.fodt",
         [&](const std::string& path) { testing_support::WriteFile(path, kFlat + std::string("text\">")); },
         "OpenDocument flat XML text document (.odt)"},
        {"slides.odp",
         [&](const std::string& path) {
             // Only the mimetype entry differs; the tables inside still form a valid spreadsheet.
             testing_support::WriteZip(path, With(book, "mimetype", "application/vnd.oasis.opendocument.presentation"));
         },
         "OpenDocument presentation (.odp)"},
        {"no-content.ods",
         [&](const std::string& path) { testing_support::WriteZip(path, Without(book, "content.xml")); },
         "\"content.xml\", which holds the tables, is missing"},
        {"garbled.ods",
         [&](const std::string& path) {
             // content.xml ends inside its first start tag.
             testing_support::WriteZip(path, With(book, "content.xml", "<office:document-content"));
         },
         "\"content.xml\" is not valid XML"},
        {"garbled-styles.ods",
         [&](const std::string& path) { testing_support::WriteZip(path, With(book, "styles.xml", "<a><b></a>")); },
         "\"styles.xml\" is not valid XML"},
        {"laughs.ods",
         [&](const std::string& path) {
             // The entity b expands to four copies of a. The file must be refused at the
             // declaration itself, and the reason names it.
             testing_support::WriteZip(
                 path, With(book, "content.xml",
                            "<!DOCTYPE x [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;\">]><x>&b;</x>"));
         },
         "document type declaration"},
        {"no-tables.ods",
         [&](const std::string& path) { testing_support::WriteZip(path, With(book, "content.xml", Content(""))); },
         "holds no tables"},
        {"too-wide.ods",
         [&](const std::string& path) {
             // 20000 repeated columns run past column 16384, even though the row is the first one.
             testing_support::WriteZip(
                 path, WithRows("<table:table-row><table:table-cell table:number-columns-repeated=\"20000\" "
                                "office:value-type=\"float\" office:value=\"1\"/></table:table-row>"));
         },
         "past the sheet's last row (1048576) or column (16384)"},
        {"too-many.ods",
         [&](const std::string& path) {
             // 1000000 rows × 1000 columns is 1000000000 values. Each count stays within the
             // sheet's bounds; only their product passes the 100000000 limit.
             testing_support::WriteZip(
                 path, WithRows("<table:table-row table:number-rows-repeated=\"1000000\"><table:table-cell "
                                "table:number-columns-repeated=\"1000\" office:value-type=\"float\" "
                                "office:value=\"1\"/></table:table-row>"));
         },
         "more than 100000000 values"},
        {"huge-repeat.ods",
         [&](const std::string& path) {
             // 99999999999 is larger than a 32-bit int can hold. Only the start of the reason is
             // checked, since the limit it states is not matched here.
             testing_support::WriteZip(path, WithRows("<table:table-row table:number-rows-repeated=\"99999999999\">"
                                                      "<table:table-cell/></table:table-row>"));
         },
         "repeated more than"},
    };
    testing_support::TempFolder folder;
    host::FileHost hostClass;
    for (const RefusalCase& refusal : cases) {
        SCOPED_TRACE(refusal.name);
        std::string path = folder / refusal.name;
        refusal.make(path);
        // Each case writes its own file, so a file left over from one case never changes what the
        // next case opens.
        corpus_test::ExpectRefused(hostClass, path, refusal.reason);
    }
}

// A value or count the reader cannot read would be taken for 0 or 1 and written back so by a save:
// the file is damaged, and the refusal says where.
TEST(OdsRefusal, AValueOrCountThatIsNoneIsDamageNamingTheSheetAndCell) {
    // A1 is always a valid float 1, so the markup passed in becomes B1, and each reason names B1.
    auto inSecondCell = [](const std::string& cell) {
        return "<table:table-row><table:table-cell office:value-type=\"float\" office:value=\"1\"/>" + cell +
               "</table:table-row>";
    };
    struct ValueCase {
        std::string rows;
        const char* reason;
    };
    // Each case keeps the attribute but gives it a value that does not parse for its kind. An
    // empty value counts as "not a number", "10:10" is not taken as a duration, and "yes" is not
    // taken as a boolean. A zero row repeat is also no count.
    const ValueCase cases[] = {
        {inSecondCell(
             R"(<table:table-cell office:value-type="float" office:value="1.2.3"><text:p>2</text:p></table:table-cell>)"),
         R"(on the sheet "S", the cell B1 has office:value="1.2.3", which is not a number)"},
        {inSecondCell(R"(<table:table-cell office:value-type="percentage" office:value=""/>)"),
         R"(the cell B1 has office:value="", which is not a number)"},
        {inSecondCell(
             R"(<table:table-cell office:value-type="currency" office:currency="USD"><text:p>$5</text:p></table:table-cell>)"),
         R"(on the sheet "S", the cell B1 has no office:value)"},
        {inSecondCell(R"(<table:table-cell office:value-type="date" office:date-value="yesterday"/>)"),
         R"(the cell B1 has office:date-value="yesterday", which is not a date)"},
        {inSecondCell(R"(<table:table-cell office:value-type="time" office:time-value="10:10"/>)"),
         R"(the cell B1 has office:time-value="10:10", which is not a duration)"},
        {inSecondCell(R"(<table:table-cell office:value-type="boolean" office:boolean-value="yes"/>)"),
         R"(the cell B1 has office:boolean-value="yes", which is not true or false)"},
        {inSecondCell(
             R"(<table:table-cell table:number-columns-repeated="two" office:value-type="float" office:value="1"/>)"),
         R"(on the sheet "S", the cell B1 has table:number-columns-repeated="two", which is no count)"},
        {inSecondCell(
             R"(<table:table-cell table:formula="of:={1;2}" table:number-matrix-rows-spanned="-1" office:value-type="float" office:value="1"/>)"),
         R"(the cell B1 has table:number-matrix-rows-spanned="-1", which is no count)"},
        {inSecondCell(
             R"(<table:table-cell office:value-type="string"><text:p>a<text:s text:c="many"/>b</text:p></table:table-cell>)"),
         R"(the text of the cell B1 has text:c="many", which is no count)"},
        {"<table:table-row/><table:table-row table:number-rows-repeated=\"0\"><table:table-cell/></table:table-row>",
         R"(on the sheet "S", the row 2 has table:number-rows-repeated="0", which is no count)"},
    };
    testing_support::TempFolder folder;
    host::FileHost hostClass;
    // The reasons are too long and varied to serve as file names, so each case gets its own
    // numbered file.
    int index = 0;
    for (const ValueCase& value : cases) {
        SCOPED_TRACE(value.reason);
        std::string path = folder / ("value" + std::to_string(++index) + ".ods");
        testing_support::WriteZip(path, WithRows(value.rows));
        corpus_test::ExpectRefused(hostClass, path, value.reason);
    }
    ods_test::RawBook columns;
    columns.tables.push_back({"S", inSecondCell("")});
    // The fault is in a column definition, not in a cell. A fractional repeat count is refused and
    // is reported as column A.
    columns.tables.back().columns = R"(<table:table-column table:number-columns-repeated="1.5"/>)";
    testing_support::WriteZip(folder / "columns.ods", ods_test::BookParts(columns));
    corpus_test::ExpectRefused(hostClass, folder / "columns.ods",
                               R"(on the sheet "S", the column A has table:number-columns-repeated="1.5")");
    // The damage on a later sheet refuses the whole file: no sheet before it is converted alone.
    ods_test::RawBook second;
    // The first sheet is valid; the second has "2,5", with a comma as its decimal separator.
    second.tables.push_back({"First", inSecondCell("")});
    second.tables.push_back(
        {"Second", inSecondCell(R"(<table:table-cell office:value-type="float" office:value="2,5"/>)")});
    testing_support::WriteZip(folder / "second.ods", ods_test::BookParts(second));
    corpus_test::ExpectRefused(hostClass, folder / "second.ods", R"(on the sheet "Second", the cell B1)");
    ods_test::RawBook nullDate;
    // The book's null date is not a date. The reason quotes the attribute table:null-date rather
    // than a cell.
    nullDate.nullDate = "someday";
    nullDate.tables.push_back({"S", inSecondCell("")});
    testing_support::WriteZip(folder / "null-date.ods", ods_test::BookParts(nullDate));
    corpus_test::ExpectRefused(hostClass, folder / "null-date.ods",
                               R"((table:null-date) is "someday", which is no date)");
}

}  // namespace
