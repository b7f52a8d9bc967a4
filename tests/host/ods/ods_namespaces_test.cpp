// .ods files whose content binds the OpenDocument namespaces in other ways than LibreOffice does:
// other prefixes, the default namespace, prefixes bound further in or to other namespaces. A
// converted cell must hold its new value in the office namespace, once, whatever the prefixes.
#include <gtest/gtest.h>

#include "convert/catalogue.h"
#include "convert/range_conversion.h"
#include "host/file_host/file_host.h"
#include "host/ods/ods_book_writer.h"
#include "support/temp_folder.h"
#include "support/test_files.h"

namespace {

constexpr char kOffice[] = "urn:oasis:names:tc:opendocument:xmlns:office:1.0";
constexpr char kTable[] = "urn:oasis:names:tc:opendocument:xmlns:table:1.0";
constexpr char kText[] = "urn:oasis:names:tc:opendocument:xmlns:text:1.0";

std::string Ns(const std::string& prefix, const char* uri) {
    return " xmlns" + (prefix.empty() ? std::string() : ":" + prefix) + "=\"" + uri + "\"";
}

struct NamespaceCase {
    const char* name;
    std::string content;  // the whole of content.xml: one table "S", one row of four cells showing 2
};

// One row: four cells of 2 in one repeated run, written with these element and attribute names.
std::string Document(const std::string& root, const std::string& office, const std::string& table,
                     const std::string& tableAttributes, const std::string& cellAttributes, const std::string& text,
                     const std::string& tableDeclaration = {}) {
    auto q = [](const std::string& prefix, const char* local) {
        return prefix.empty() ? std::string(local) : prefix + ":" + local;
    };
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<" + q(office, "document-content") + root + "><" +
           q(office, "body") + "><" + q(office, "spreadsheet") + "><" + q(table, "table") + tableDeclaration + " " +
           q(tableAttributes, "name") + "=\"S\"><" + q(table, "table-row") + "><" + q(table, "table-cell") + " " +
           q(tableAttributes, "number-columns-repeated") + "=\"4\" " + q(cellAttributes, "value-type") + "=\"float\" " +
           q(cellAttributes, "value") + "=\"2\"><" + q(text, "p") + ">2</" + q(text, "p") + "></" +
           q(table, "table-cell") + "></" + q(table, "table-row") + "></" + q(table, "table") + "></" +
           q(office, "spreadsheet") + "></" + q(office, "body") + "></" + q(office, "document-content") + ">";
}

class OdsNamespaces : public ::testing::Test {
protected:
    testing_support::TempFolder folder;
    host::FileHost hostClass;

    std::string Make(const std::string& name, const std::string& content) {
        ods_test::RawBook book;
        book.tables.push_back({"S", "<table:table-row><table:table-cell/></table:table-row>"});
        testing_support::Parts parts = ods_test::BookParts(book);
        for (auto& [entry, data] : parts) {
            if (entry == "content.xml") {
                data = content;
            }
        }
        std::string path = folder / name;
        testing_support::WriteZip(path, parts);
        return path;
    }

    // Converts inches to centimetres in the middle two of the four cells and saves.
    void ConvertMiddle(const std::string& path) {
        auto app = hostClass.CreateObject();
        auto book = app->Workbooks().Open(path);
        convert::RangeConversion conversion([] { return convert::IndexOfLabel("Inch To Centimeter"); },
                                            host::NumberLocale::EnUs());
        conversion.ConvertBlock(host::Range(book->Worksheets()[0], host::Rect{1, 2, 1, 3}));
        book->Save();
        app->Quit();
    }

    // The four cells' stored numbers and texts as the file reads back.
    std::vector<std::pair<double, std::string>> Row(const std::string& path) {
        auto app = hostClass.CreateObject();
        auto book = app->Workbooks().Open(path);
        auto sheet = book->Worksheets()[0];
        std::vector<std::pair<double, std::string>> row;
        for (int32_t column = 1; column <= 4; ++column) {
            host::StoredValue stored = sheet->CellStored(1, column);
            row.push_back({stored.kind == host::StoredKind::Number ? stored.number : -1, sheet->CellText(1, column)});
        }
        app->Quit();
        return row;
    }
};

TEST_F(OdsNamespaces, ConvertedCellsHoldTheirNewValueInTheOfficeNamespaceOnce) {
    const std::string standard = Ns("office", kOffice) + Ns("table", kTable) + Ns("text", kText);
    const NamespaceCase cases[] = {
        {"as LibreOffice writes them", Document(standard, "office", "table", "table", "office", "text")},
        {"other prefixes", Document(Ns("o", kOffice) + Ns("t", kTable) + Ns("x", kText), "o", "t", "t", "o", "x")},
        // The office namespace as the default one: its attributes need a prefix, bound on the table.
        {"office as the default namespace", Document(Ns("", kOffice) + Ns("table", kTable) + Ns("text", kText), "",
                                                     "table", "table", "o", "text", Ns("o", kOffice))},
        // "office" means something else here, so the writer may not use it for its own prefix.
        {"the office prefix bound to another namespace",
         Document(Ns("", kOffice) + Ns("office", "urn:example:other") + Ns("table", kTable) + Ns("text", kText), "",
                  "table", "table", "of", "text", Ns("of", kOffice))},
        {"the office prefix taken, office under another prefix",
         Document(Ns("office", "urn:example:other") + Ns("of", kOffice) + Ns("table", kTable) + Ns("text", kText), "of",
                  "table", "table", "of", "text")},
        // The table namespace as the default one: cells are written unprefixed, their repeat count
        // needs a prefix.
        {"table as the default namespace", Document(Ns("office", kOffice) + Ns("", kTable) + Ns("text", kText),
                                                    "office", "", "tb", "office", "text", Ns("tb", kTable))},
        {"text as the default namespace", Document(Ns("office", kOffice) + Ns("table", kTable) + Ns("", kText),
                                                   "office", "table", "table", "office", "")},
    };
    for (const NamespaceCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = Make("book.ods", c.content);
        ASSERT_EQ(Row(path)[1], (std::pair<double, std::string>{2, "2"})) << "the case itself must read";
        ConvertMiddle(path);
        // Read back by a namespace-aware reader: a second value in the office namespace would be a
        // duplicate attribute, and a value outside it would leave the old number.
        EXPECT_EQ(Row(path),
                  (std::vector<std::pair<double, std::string>>{{2, "2"}, {5.08, "5.08"}, {5.08, "5.08"}, {2, "2"}}));
        std::string content = ods_test::ContentOf(path);
        size_t values = 0;
        for (size_t at = content.find("=\"5.08\""); at != std::string::npos; at = content.find("=\"5.08\"", at + 1)) {
            ++values;
        }
        EXPECT_EQ(values, 1u) << content;
    }
}

TEST_F(OdsNamespaces, APrefixOfTheCellsBoundToTwoNamespacesIsRefusedAndTheFileKept) {
    // "o" is the office namespace on the root and another one on the cell's table.
    std::string content = Document(Ns("o", kOffice) + Ns("table", kTable) + Ns("text", kText), "o", "table", "table",
                                   "o", "text", Ns("o", "urn:example:other"));
    std::string path = Make("twice.ods", content);
    std::string before = testing_support::ReadFile(path);
    auto app = hostClass.CreateObject();
    auto book = app->Workbooks().Open(path);
    book->Worksheets()[0]->SetCellValue(1, 1, 7);
    try {
        book->Save();
        FAIL() << "saved";
    } catch (const host::Failure& failure) {
        EXPECT_EQ(failure.Description().rfind("\"" + path + "\" could not be saved", 0), 0u) << failure.Description();
        EXPECT_NE(failure.Description().find("prefix \"o\""), std::string::npos) << failure.Description();
    }
    app->Quit();
    EXPECT_EQ(testing_support::ReadFile(path), before);
}

}  // namespace
