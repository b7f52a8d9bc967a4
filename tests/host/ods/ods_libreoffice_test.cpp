// One workbook saved by LibreOffice both as .xlsx and as .ods converts the same cells to the same
// values in both; and LibreOffice shows formulas over converted cells recalculated when it opens
// the converted .ods.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "convert/catalogue.h"
#include "convert/range_conversion.h"
#include "host/file_host/file_host.h"
#include "host/ods/libreoffice.h"
#include "host/ods/ods_book_writer.h"
#include "host/xlsx/xlsx_book_writer.h"
#include "support/temp_folder.h"
#include "support/test_files.h"

namespace {

namespace fs = std::filesystem;

// What one ConvertAll run records for a file: the text each present cell showed before conversion,
// and each converted cell's new value, so that two runs can be compared field by field with ==.
struct Result {
    std::vector<std::string> texts;  // every present cell, "A1=shown"
    // Keyed by A1-style address; std::map keeps the keys sorted, so two runs compare equal
    // whatever order the conversion reported their cells in.
    std::map<std::string, double> converted;
};

// Opens path in a new application object, reads every cell's shown text from the first sheet,
// converts the whole workbook from inches to centimetres, saves over path and quits. The texts are
// read before conversion, so they show the file as LibreOffice wrote it.
Result ConvertAll(host::HostClass& hostClass, const std::string& path) {
    Result result;
    auto app = hostClass.CreateObject();
    auto book = app->Workbooks().Open(path);
    auto sheet = book->Worksheets()[0];
    // The rectangle reaches the host's last row and column, so the whole sheet is covered, but
    // only cells the sheet holds are visited.
    sheet->ForEachPresentCell({1, 1, host::kMaxRows, host::kMaxColumns}, [&](host::Cell& cell) {
        result.texts.push_back(host::ColumnLetters(cell.Column()) + std::to_string(cell.Row()) + "=" + cell.Text());
    });
    // The first lambda picks the conversion by its catalogue label; the last one is called once
    // for each converted cell.
    convert::RangeConversion conversion(
        [] { return convert::IndexOfLabel("Inch To Centimeter"); }, host::NumberLocale::EnUs(),
        [&](const convert::ConvertedCell& cell) {
            result.converted[host::ColumnLetters(cell.column) + std::to_string(cell.row)] = cell.after;
        });
    conversion.ConvertEntireWorkbook(*book);
    // The saved .ods copy is the file that LibreOffice is asked to export to CSV at the end of the
    // test.
    book->Save();
    app->Quit();
    return result;
}

TEST(OdsLibreOffice, TwinsSavedAsXlsxAndOdsConvertAlikeAndFormulasAreFreshOnOpening) {
    if (!ods_test::HaveLibreOffice()) {
        GTEST_SKIP() << "soffice is not installed (scripts/setup-debian installs it)";
    }
    testing_support::TempFolder folder;
    // Column A: values; one format per row (custom ids from 164); B1 a formula over A1.
    xlsx_test::RawBook book;
    book.numFmts =
        R"(<numFmt numFmtId="164" formatCode="0.000"/><numFmt numFmtId="165" formatCode="&quot;$&quot;#,##0.00"/>)"
        R"(<numFmt numFmtId="166" formatCode="0.00E+00"/><numFmt numFmtId="167" formatCode="# ?/?"/>)"
        R"(<numFmt numFmtId="168" formatCode="yyyy\-mm\-dd"/><numFmt numFmtId="169" formatCode="0&quot; in&quot;"/>)"
        R"(<numFmt numFmtId="170" formatCode="0.00;[Red]\-0.00;&quot;zero&quot;"/>)";
    // Entry i is the number format of cell style i, and row i + 1 uses style i. So A8 shows 44197
    // under 168 (yyyy-mm-dd), A10 and A11 share the three-section format 170, and A12 uses style
    // 11.
    book.xfNumFmts = {0, 164, 3, 9, 165, 166, 167, 168, 169, 170, 170, 49};
    // Index 0 is the text "0042" in A12; index 1 is "words" in A13. Both are read as shared
    // strings because those cells have t="s".
    book.sharedStrings = {"<t>0042</t>", "<t>words</t>"};
    std::string rows;
    const double values[] = {12, 2.5, 1234, 0.5, 3, 12345, 2.5, 44197, 7, -4, 0};
    for (int i = 0; i < 11; ++i) {
        std::string r = std::to_string(i + 1);
        // std::to_string of a double prints six decimals, so A1's value is written as "12.000000".
        // B1 is added only in row 1, with the cached result 24.
        rows += "<row r=\"" + r + "\"><c r=\"A" + r + "\" s=\"" + std::to_string(i) + "\"><v>" +
                std::to_string(values[i]) + "</v></c>" + (i == 0 ? R"(<c r="B1"><f>A1*2</f><v>24</v></c>)" : "") +
                "</row>";
    }
    rows += R"(<row r="12"><c r="A12" s="11" t="s"><v>0</v></c></row><row r="13"><c r="A13" t="s"><v>1</v></c></row>)";
    book.sheets.push_back({"Twins", rows, ""});
    std::string source = folder / "twin.xlsx";
    testing_support::WriteZip(source, xlsx_test::BookParts(book));
    fs::create_directories(folder / "ods");
    fs::create_directories(folder / "xlsx");
    std::string profile = folder / "profile";
    // Both conversions share one profile folder. They write to separate output folders because
    // each output keeps the base name "twin".
    ASSERT_TRUE(ods_test::LibreOfficeConvert({source}, "ods", folder / "ods", profile));
    ASSERT_TRUE(ods_test::LibreOfficeConvert({source}, "xlsx", folder / "xlsx", profile));

    host::FileHost hostClass;
    Result fromOds = ConvertAll(hostClass, folder / "ods/twin.ods");
    Result fromXlsx = ConvertAll(hostClass, folder / "xlsx/twin.xlsx");
    EXPECT_EQ(fromOds.texts, fromXlsx.texts);
    EXPECT_EQ(fromOds.converted, fromXlsx.converted);
    EXPECT_EQ(fromOds.converted.size(), 7u);  // 12, 2.5, 1234, 7 in, -4, 0 ("zero" is no number), "0042"
    EXPECT_TRUE(fromOds.converted.count("A12"));

    // The converted .ods as LibreOffice opens it: B1 = A1 * 2 over the new A1.
    fs::create_directories(folder / "csv");
    // LibreOffice opens the converted .ods and writes each sheet to CSV; the file for the sheet
    // "Twins" is read next.
    ASSERT_TRUE(ods_test::LibreOfficeCsv({folder / "ods/twin.ods"}, folder / "csv", profile));
    auto csv = ods_test::ReadCsv(folder / "csv/twin-Twins.csv");
    ASSERT_FALSE(csv.empty());
    ASSERT_GE(csv[0].size(), 2u);
    // Row 1 of the CSV holds A1 and B1. If B1 still showed its cached 24 rather than twice the new
    // A1, the second check would fail.
    EXPECT_EQ(std::stod(csv[0][0]), fromOds.converted.at("A1"));
    EXPECT_EQ(std::stod(csv[0][1]), fromOds.converted.at("A1") * 2);
}

}  // namespace
