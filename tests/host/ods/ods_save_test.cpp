// Saving .ods files: only the changed cells' markup changes; repeated runs stay whole when changed
// whole and are split where a block cuts them; what a converted cell keeps and loses.
#include <gtest/gtest.h>

#include "convert/catalogue.h"
#include "convert/range_conversion.h"
#include "host/file_host/file_host.h"
#include "host/ods/ods_book_writer.h"
#include "host/whole_book_conversion.h"
#include "support/temp_folder.h"
#include "support/test_files.h"

namespace {

// Each test writes book.ods in its own temporary folder. Make overwrites that one path, so a test
// that calls Make(rows) again starts from the unconverted file.
class OdsSave : public ::testing::Test {
protected:
    testing_support::TempFolder folder;
    host::FileHost hostClass;

    // Builds a book with one table "S" and the given automatic styles, and writes it as book.ods.
    std::string Make(const std::string& rows, const std::string& automaticStyles = {}) {
        ods_test::RawBook book;
        book.automaticStyles = automaticStyles;
        book.tables.push_back({"S", rows});
        std::string path = folder / "book.ods";
        testing_support::WriteZip(path, ods_test::BookParts(book));
        return path;
    }

    // Converts inches to centimetres in block (or the whole workbook) and saves; the new rows.
    std::string Convert(const std::string& path, const std::string& block = {}) {
        auto app = hostClass.CreateObject();
        auto book = app->Workbooks().Open(path);
        convert::RangeConversion conversion([] { return convert::IndexOfLabel("Inch To Centimeter"); },
                                            host::NumberLocale::EnUs());
        if (block.empty()) {
            conversion.ConvertEntireWorkbook(*book);
        } else {
            conversion.ConvertBlock(host::Range(book->Worksheets()[0], ParseBlock(block)));
        }
        book->Save();
        app->Quit();
        // Returns content.xml from the first row's start tag to the end of the last row; 18 is the
        // length of "</table:table-row>".
        std::string content = ods_test::ContentOf(path);
        size_t begin = content.find("<table:table-row");
        return content.substr(begin, content.rfind("</table:table-row>") + 18 - begin);
    }

    // Digits build up the current number. A non-digit moves to the next number only if the current
    // one is not 0, so "1,2:1,3" gives {1, 2, 1, 3}: first row, first column, last row, last
    // column.
    static host::Rect ParseBlock(const std::string& block) {
        // "r1c1:r2c2" as four numbers separated by non-digits.
        int numbers[4] = {};
        int n = 0;
        for (char c : block) {
            if (std::isdigit(static_cast<unsigned char>(c))) {
                numbers[n] = numbers[n] * 10 + (c - '0');
            } else if (numbers[n] != 0) {
                ++n;
            }
        }
        return {numbers[0], numbers[1], numbers[2], numbers[3]};
    }
};

// kTwo is the tail of a float cell holding 2, after the element name; each test puts
// "<table:table-cell " and any repeat attribute in front. kConverted is the same cell after 2 in
// became 5.08 cm.
const std::string kTwo =
    R"(office:value-type="float" office:value="2" calcext:value-type="float"><text:p>2</text:p></table:table-cell>)";
const std::string kConverted =
    R"(office:value-type="float" office:value="5.08" calcext:value-type="float"><text:p>5.08</text:p></table:table-cell>)";

// Converting all four cells of a run keeps one run with a repeat of 4. The block "1,2:1,3" covers
// columns B and C of row 1, so the run is split into 1 + 2 + 1 cells.
TEST_F(OdsSave, ARunChangedWholeStaysOneRunAndABlockSplitsIt) {
    const std::string rows = R"(<table:table-row><table:table-cell table:number-columns-repeated="4" )" + kTwo +
                             R"(<table:table-cell table:number-columns-repeated="1020"/></table:table-row>)";
    EXPECT_EQ(Convert(Make(rows)), R"(<table:table-row><table:table-cell table:number-columns-repeated="4" )" +
                                       kConverted +
                                       R"(<table:table-cell table:number-columns-repeated="1020"/></table:table-row>)");
    // Columns 2 and 3 of the four: the cells outside keep their markup.
    EXPECT_EQ(Convert(Make(rows), "1,2:1,3"),
              "<table:table-row><table:table-cell " + kTwo + R"(<table:table-cell table:number-columns-repeated="2" )" +
                  kConverted + "<table:table-cell " + kTwo +
                  R"(<table:table-cell table:number-columns-repeated="1020"/></table:table-row>)");
}

// The block is row 2, column A. The three repeated rows are written as three rows with only the
// middle one converted, and each row keeps its own trailing run of three empty cells.
TEST_F(OdsSave, ARepeatedRowCutByABlockIsSplitIntoRows) {
    const std::string rows = R"(<table:table-row table:number-rows-repeated="3"><table:table-cell )" + kTwo +
                             R"(<table:table-cell table:number-columns-repeated="3"/></table:table-row>)";
    EXPECT_EQ(
        Convert(Make(rows), "2,1:2,1"),
        R"(<table:table-row><table:table-cell )" + kTwo +
            R"(<table:table-cell table:number-columns-repeated="3"/></table:table-row><table:table-row><table:table-cell )" +
            kConverted +
            R"(<table:table-cell table:number-columns-repeated="3"/></table:table-row><table:table-row><table:table-cell )" +
            kTwo + R"(<table:table-cell table:number-columns-repeated="3"/></table:table-row>)");
}

// "0042" is read as 42 in and becomes 106.68 (42 × 2.54), now stored as a float. The currency cell
// keeps office:currency and becomes 2.54. The formula cell is left as it was, cached 1 included,
// even though B1 changed.
TEST_F(OdsSave, AConvertedCellKeepsItsStyleAndNoteAndLosesItsOldText) {
    // A number stored as text becomes a float; its note and style stay; the stale text goes.
    const std::string rows =
        R"(<table:table-row><table:table-cell table:style-name="Default" office:value-type="string" calcext:value-type="string">)"
        R"(<office:annotation><text:p>note</text:p></office:annotation><text:p>0042</text:p></table:table-cell>)"
        R"(<table:table-cell office:value-type="currency" office:currency="USD" office:value="1"><text:p>1</text:p></table:table-cell>)"
        R"(<table:table-cell table:formula="of:=[.B1]" office:value-type="float" office:value="1"><text:p>1</text:p></table:table-cell>)"
        R"(</table:table-row>)";
    EXPECT_EQ(
        Convert(Make(rows)),
        R"(<table:table-row><table:table-cell table:style-name="Default" office:value-type="float" calcext:value-type="float" office:value="106.68">)"
        R"(<office:annotation><text:p>note</text:p></office:annotation><text:p>106.68</text:p></table:table-cell>)"
        R"(<table:table-cell office:value-type="currency" office:currency="USD" office:value="2.54"><text:p>2.54</text:p></table:table-cell>)"
        R"(<table:table-cell table:formula="of:=[.B1]" office:value-type="float" office:value="1"><text:p>1</text:p></table:table-cell>)"
        R"(</table:table-row>)");
}

// Cells whose start tags are alike around their values are written alike, each from its own tag:
// one with another attribute after its value is not taken for the one before it.
TEST_F(OdsSave, EachConvertedCellIsWrittenFromItsOwnStartTag) {
    // The cells share the text before and after their values. The third cell has a style attribute
    // after its value, and the fourth quotes its value with single quotes. 1 to 5 in become 2.54,
    // 5.08, 7.62, 10.16 and 12.7, and the fourth is written back in double quotes.
    const std::string before = R"(<table:table-cell office:value-type="float" office:value=)";
    const std::string after = R"( calcext:value-type="float"><text:p>x</text:p></table:table-cell>)";
    const std::string rows = "<table:table-row>" + before + R"("1")" + after + before + R"("2")" + after + before +
                             R"("3" table:style-name="Default")" + after + before + R"('4')" + after + before +
                             R"("5")" + after + "</table:table-row>";
    // Builds one expected cell; also goes right after the value, where the third cell's style
    // attribute stood.
    auto cell = [](const std::string& value, const std::string& also = {}) {
        return R"(<table:table-cell office:value-type="float" office:value=")" + value + "\"" + also +
               R"( calcext:value-type="float"><text:p>)" + value + "</text:p></table:table-cell>";
    };
    EXPECT_EQ(Convert(Make(rows)), "<table:table-row>" + cell("2.54") + cell("5.08") +
                                       cell("7.62", R"( table:style-name="Default")") + cell("10.16") + cell("12.7") +
                                       "</table:table-row>");
}

// The cells are decided and the new text written as the style shows them: grouping beside
// embedded text stays, and a negative number under a date (Excel's "yyyy-mm-dd;@" as a text
// style with a map) is no plain number.
TEST_F(OdsSave, ACellIsDecidedAndWrittenAsItsDataStyleShowsIt) {
    // N1 shows whole numbers with grouping and a space of embedded text, so 12345.6789 shows
    // "12,346 ", and 31357.92 cm shows "31,358 ". N2 maps values of 0 or more to the date style
    // N2P0 and shows other values as text.
    const std::string styles =
        R"(<number:number-style style:name="N1"><number:number number:decimal-places="0" number:min-integer-digits="1" number:grouping="true"><number:embedded-text number:position="0"> </number:embedded-text></number:number></number:number-style>)"
        R"(<number:date-style style:name="N2P0"><number:year number:style="long"/><number:text>-</number:text><number:month number:style="long"/><number:text>-</number:text><number:day number:style="long"/></number:date-style>)"
        R"(<number:text-style style:name="N2"><number:text-content/><style:map style:condition="value()&gt;=0" style:apply-style-name="N2P0"/></number:text-style>)"
        R"(<style:style style:name="ce1" style:family="table-cell" style:data-style-name="N1"/>)"
        R"(<style:style style:name="ce2" style:family="table-cell" style:data-style-name="N2"/>)";
    const std::string negativeDate =
        R"(<table:table-cell table:style-name="ce2" office:value-type="float" office:value="-1.2"><text:p>#######</text:p></table:table-cell>)";
    std::string path = Make(
        "<table:table-row>" + ods_test::FloatCell(12345.6789, "ce1", "12,346 ") + negativeDate + "</table:table-row>",
        styles);
    {
        auto app = hostClass.CreateObject();
        auto sheet = app->Workbooks().Open(path)->Worksheets()[0];
        EXPECT_EQ(sheet->Cells(1, 1).Text(), "12,346 ");
        // The host's text is "########", not the "#######" stored in the file, so the shown text
        // is worked out from the style and not copied.
        EXPECT_EQ(sheet->Cells(1, 2).Text(), "########");
        app->Quit();
    }
    std::string rows = Convert(path);
    EXPECT_NE(rows.find("<text:p>31,358 </text:p>"), std::string::npos) << rows;
    // The negative value under the date mapping is not converted, and its markup is kept byte for
    // byte.
    EXPECT_NE(rows.find(negativeDate), std::string::npos) << rows;
}

// C2 lies in the second of two repeated rows and in a five-cell styled run. Row 1 keeps its run,
// and row 2's run splits 2 + 1 + 2, with the new cell keeping ce9. Rows 3–4 are written as one
// repeated empty row, and row 5 follows the last row.
TEST_F(OdsSave, CellsAddedWhereNoneWereSplitEmptyRunsOrFollowTheLastRow) {
    std::string path = Make(
        R"(<table:table-row table:number-rows-repeated="2"><table:table-cell table:style-name="ce9" table:number-columns-repeated="5"/></table:table-row>)");
    {
        auto app = hostClass.CreateObject();
        auto book = app->Workbooks().Open(path);
        auto sheet = book->Worksheets()[0];
        sheet->Cells(2, 3).SetValue(1.5);
        sheet->Cells(5, 2).SetValue(-1);
        // The styled empty cells do not extend the used range; only the two cells given values
        // count.
        EXPECT_EQ(sheet->UsedRange().Address(), "B2:C5");
        book->Save();
        app->Quit();
    }
    std::string content = ods_test::ContentOf(path);
    size_t begin = content.find("<table:table-row");
    EXPECT_EQ(
        content.substr(begin, content.rfind("</table:table-row>") + 18 - begin),
        R"(<table:table-row><table:table-cell table:style-name="ce9" table:number-columns-repeated="5"/></table:table-row>)"
        R"(<table:table-row><table:table-cell table:style-name="ce9" table:number-columns-repeated="2"/>)"
        R"(<table:table-cell table:style-name="ce9" office:value-type="float" office:value="1.5"><text:p>1.5</text:p></table:table-cell>)"
        R"(<table:table-cell table:style-name="ce9" table:number-columns-repeated="2"/></table:table-row>)"
        R"(<table:table-row table:number-rows-repeated="2"><table:table-cell/></table:table-row>)"
        R"(<table:table-row><table:table-cell/><table:table-cell office:value-type="float" office:value="-1"><text:p>-1</text:p></table:table-cell></table:table-row>)");
    auto app = hostClass.CreateObject();
    auto sheet = app->Workbooks().Open(path)->Worksheets()[0];
    EXPECT_EQ(sheet->Cells(2, 3).Stored().number, 1.5);
    EXPECT_EQ(sheet->Cells(5, 2).Text(), "-1");
    app->Quit();
}

// MUNIT(2) spans two columns and two rows, so B1 lies inside its result even though its own markup
// is a plain float 0. It reads as a formula and refuses SetValue with host::Failure.
TEST_F(OdsSave, MatrixResultsAreFormulasAndCannotBeChanged) {
    std::string path = Make(
        R"x(<table:table-row><table:table-cell table:formula="of:=MUNIT(2)" table:number-matrix-columns-spanned="2" table:number-matrix-rows-spanned="2" office:value-type="float" office:value="1"><text:p>1</text:p></table:table-cell>)x"
        R"(<table:table-cell office:value-type="float" office:value="0"><text:p>0</text:p></table:table-cell></table:table-row>)");
    auto app = hostClass.CreateObject();
    auto sheet = app->Workbooks().Open(path)->Worksheets()[0];
    EXPECT_TRUE(sheet->Cells(1, 2).Stored().formula);
    EXPECT_THROW(sheet->Cells(1, 2).SetValue(3), host::Failure);
    app->Quit();
}

// A table long enough to be converted in bands of rows on several threads: its numbers in several
// data styles (a date among them), with strings that read as numbers and words between. A
// repeated run that holds a value keeps the table on one thread: its change is recorded apart.
TEST_F(OdsSave, TheRowsOfALongTableConvertedSideBySideWriteTheSameFile) {
    const int32_t rows = 3 * convert::RangeConversion::kRowsPerBand;
    const std::string styles =
        R"(<number:number-style style:name="N1"><number:number number:decimal-places="3" number:min-integer-digits="1"/></number:number-style>)"
        R"(<number:date-style style:name="N2"><number:year number:style="long"/><number:text>-</number:text><number:month number:style="long"/></number:date-style>)"
        R"(<style:style style:name="ce1" style:family="table-cell" style:data-style-name="N1"/>)"
        R"(<style:style style:name="ce2" style:family="table-cell" style:data-style-name="N2"/>)";
    // Styles are chosen by row % 3 in A and by (row + 1) % 3 in B. A gets the year-month date when
    // row % 3 is 2, and B when row % 3 is 1, so a third of each column holds dates.
    const std::string cellStyles[] = {"", "ce1", "ce2"};
    for (bool repeated : {false, true}) {
        SCOPED_TRACE(repeated ? "with a repeated number" : "without repeated values");
        std::string xml;
        for (int32_t row = 1; row <= rows; ++row) {
            // Even rows hold the text "12.5", which reads as a number; odd rows hold the word
            // "note".
            std::string text = row % 2 == 0 ? "12.5" : "note";
            xml += "<table:table-row>" + ods_test::FloatCell(row, cellStyles[row % 3]) +
                   ods_test::FloatCell(row + 0.25, cellStyles[(row + 1) % 3]) +
                   ods_test::CellXml({row, 3, host_contract::CellSpec::Text, 0, text}) +
                   "<table:table-cell table:number-columns-repeated=\"3\"/>";
            // Only in the repeated pass does the middle row get two cells holding 3, written as
            // one run after three empty columns.
            if (repeated && row == rows / 2) {
                xml +=
                    R"(<table:table-cell table:number-columns-repeated="2" office:value-type="float" office:value="3"><text:p>3</text:p></table:table-cell>)";
            }
            xml += "</table:table-row>";
        }
        std::string path = Make(xml, styles);
        {
            auto app = hostClass.CreateObject();
            // Rows are handled side by side only when no repeated run holds a value.
            EXPECT_EQ(app->Workbooks().Open(path)->Worksheets()[0]->RowsSideBySide(), !repeated);
            app->Quit();
        }

        // Thread counts 2 and 4 are passed; the converted cells returned are counted below.
        std::vector<corpus_test::Converted> told = corpus_test::ExpectTheSameOnThreads(hostClass, path, {2, 4});
        // Every number but the dates' (a third of each column), the "12.5" of every other row,
        // and the repeated run's two.
        EXPECT_EQ(told.size(), static_cast<size_t>(rows / 3 * 2 * 2 + rows / 2 + (repeated ? 2 : 0)));
    }
}

}  // namespace
