// What cells store and show: the host's side of displayed text (which string, which format, which
// date system reaches the number-format renderer), not the renderer's own tables.
#include <gtest/gtest.h>

#include "host/file_host/file_host.h"
#include "host/text/number_format/number_format.h"
#include "host/xlsx/xlsx_book_writer.h"
#include "support/temp_folder.h"
#include "support/test_files.h"

namespace {

using host::StoredKind;
using host::numfmt::NumberFormat;

// Each test builds a RawBook, zips it into a temporary folder and opens its first worksheet
// through a FileHost, so cell text is checked the way the host reads it rather than by calling the
// parser directly.
class XlsxText : public ::testing::Test {
protected:
    testing_support::TempFolder folder;
    // The same locale object goes to the host and to Shown, so an expected string is rendered with
    // exactly the settings the host uses and the test does not depend on the renderer's output.
    host::NumberLocale locale{",", ".", "€"};
    host::FileHost hostClass{{}, {locale}};
    // Stays null until Open runs, so TearDown can tell whether there is an application to quit.
    std::shared_ptr<host::Application> app;

    // Every call writes to the same "text.xlsx" and creates a fresh application that replaces app,
    // so only the last one opened is quit in TearDown. The tests call it once each.
    std::shared_ptr<host::Worksheet> Open(const xlsx_test::RawBook& book) {
        std::string path = folder / "text.xlsx";
        testing_support::WriteZip(path, xlsx_test::BookParts(book));
        app = hostClass.CreateObject();
        return app->Workbooks().Open(path)->Worksheets()[0];
    }

    void TearDown() override {
        if (app) {
            app->Quit();
        }
    }

    // Renders a value straight through the renderer, skipping cells, as the expected side of a
    // comparison. date1904 defaults to false, and only the 1904 test passes true.
    std::string Shown(double value, std::string_view code, bool date1904 = false) const {
        return NumberFormat::Parse(code).Format(value, locale, date1904);
    }
};

// As the expected texts show, rich-text runs are joined, the phonetic rPh run is dropped, _xHHHH_
// escapes are decoded while _x005F_ escapes the underscore itself (so "_x005F_x0041_" stays
// "_x0041_"), two escaped surrogate halves become one four-byte UTF-8 character, and XML entities
// are resolved.
TEST_F(XlsxText, StringsShowTheirPlainText) {
    xlsx_test::RawBook book;
    book.sharedStrings = {"<t>plain</t>",
                          "<r><rPr><b/></rPr><t>bold</t></r><r><t xml:space=\"preserve\"> and plain</t></r>"
                          "<rPh sb=\"0\" eb=\"1\"><t>phonetic</t></rPh>",
                          "<t>tab_x0009_under_x005F_x0041_score_xD83D__xDE00_</t>", "<t>&lt;&amp;&gt;</t>"};
    // Row 2 joins inline string runs, keeps the cached value of a str formula as text, and has a
    // shared-string cell with an empty <v/>.
    book.sheets = {{"S",
                    "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"s\"><v>1</v></c>"
                    "<c r=\"C1\" t=\"s\"><v>2</v></c><c r=\"D1\" t=\"s\"><v>3</v></c></row>"
                    "<row r=\"2\"><c r=\"A2\" t=\"inlineStr\"><is><r><t>in</t></r><r><t>line</t></r></is></c>"
                    "<c r=\"B2\" t=\"str\"><f>A1&amp;\"!\"</f><v>plain!</v></c><c r=\"C2\" t=\"s\"><v/></c></row>",
                    ""}};
    auto sheet = Open(book);
    struct Case {
        int row, column;
        std::string text;
        bool formula;
    };
    // Text is checked twice: against Stored().text and against Text(). This shows that string
    // cells without a number format reach the display unchanged.
    for (const Case& c : {Case{1, 1, "plain", false}, Case{1, 2, "bold and plain", false},
                          Case{1, 3, "tab\tunder_x0041_score\xF0\x9F\x98\x80", false}, Case{1, 4, "<&>", false},
                          Case{2, 1, "inline", false}, Case{2, 2, "plain!", true}}) {
        host::StoredValue stored = sheet->Cells(c.row, c.column).Stored();
        EXPECT_EQ(stored.kind, StoredKind::Text) << c.text;
        EXPECT_EQ(stored.text, c.text);
        EXPECT_EQ(stored.formula, c.formula) << c.text;
        EXPECT_EQ(sheet->Cells(c.row, c.column).Text(), c.text);
    }
    EXPECT_EQ(sheet->Cells(2, 3).Stored().kind, StoredKind::Empty) << "an empty value is an empty cell";
    // The range reaches column D because of D1 in row 1, and row 2 because of the cells in row 2.
    EXPECT_EQ(sheet->UsedRange().Address(), "A1:D2");
}

// A t="b" value of 1 or 0 shows as TRUE or FALSE, and a t="e" value shows its error code. Any <f>
// sets the formula flag. F1 has a formula but no cached <v>, so it is stored as Empty with the
// flag set and shows as an empty string.
TEST_F(XlsxText, BooleansErrorsAndFormulaResults) {
    xlsx_test::RawBook book;
    book.sheets = {{"S",
                    "<row r=\"1\"><c r=\"A1\" t=\"b\"><v>1</v></c><c r=\"B1\" t=\"b\"><v>0</v></c>"
                    "<c r=\"C1\" t=\"e\"><v>#N/A</v></c><c r=\"D1\" t=\"e\"><f>1/0</f><v>#DIV/0!</v></c>"
                    "<c r=\"E1\" t=\"b\"><f>TRUE()</f><v>1</v></c><c r=\"F1\"><f>NOW()</f></c></row>",
                    ""}};
    auto sheet = Open(book);
    EXPECT_EQ(sheet->Cells(1, 1).Text(), "TRUE");
    EXPECT_EQ(sheet->Cells(1, 2).Text(), "FALSE");
    EXPECT_EQ(sheet->Cells(1, 2).Stored().kind, StoredKind::Boolean);
    EXPECT_EQ(sheet->Cells(1, 3).Text(), "#N/A");
    EXPECT_EQ(sheet->Cells(1, 3).Stored().kind, StoredKind::Error);
    EXPECT_EQ(sheet->Cells(1, 4).Text(), "#DIV/0!");
    EXPECT_TRUE(sheet->Cells(1, 4).Stored().formula);
    EXPECT_EQ(sheet->Cells(1, 5).Text(), "TRUE");
    EXPECT_TRUE(sheet->Cells(1, 5).Stored().formula);
    host::StoredValue uncalculated = sheet->Cells(1, 6).Stored();
    EXPECT_EQ(uncalculated.kind, StoredKind::Empty);
    EXPECT_TRUE(uncalculated.formula);
    EXPECT_EQ(sheet->Cells(1, 6).Text(), "");
}

TEST_F(XlsxText, NumbersGoThroughTheirCellsFormat) {
    xlsx_test::RawBook book;
    book.numFmts =
        "<numFmt numFmtId=\"164\" formatCode=\"0.000&quot; in&quot;\"/>"
        "<numFmt numFmtId=\"165\" formatCode=\"yyyy-mm-dd\"/>";
    // Cell style s indexes this list: no s or s=0 gives 0, s=1 gives 2, s=2 gives custom 164, s=3
    // gives custom 165, s=4 gives 14 and s=5 gives 49.
    book.xfNumFmts = {0, 2, 164, 165, 14, 49};
    // t="d" cells hold ISO dates or times that become serial numbers. I1 has spaces around an
    // exponent form that must still parse.
    book.sheets = {{"S",
                    "<row r=\"1\"><c r=\"A1\"><v>1234.5</v></c><c r=\"B1\" s=\"1\"><v>1234.5</v></c>"
                    "<c r=\"C1\" s=\"2\"><v>0.25</v></c><c r=\"D1\" s=\"4\"><v>44197</v></c>"
                    "<c r=\"E1\" s=\"5\" t=\"s\"><v>0</v></c><c r=\"F1\" s=\"3\" t=\"d\"><v>2021-01-01</v></c>"
                    "<c r=\"G1\" s=\"3\" t=\"d\"><v>1900-01-01T12:00:00</v></c><c r=\"H1\" t=\"d\"><v>10:10:10</v></c>"
                    "<c r=\"I1\" t=\"n\"><v> -1.5E-3 </v></c></row>",
                    ""}};
    book.sharedStrings = {"<t>text</t>"};
    auto sheet = Open(book);
    EXPECT_EQ(sheet->Cells(1, 1).Text(), Shown(1234.5, "General"));
    EXPECT_EQ(sheet->Cells(1, 2).Text(), Shown(1234.5, host::numfmt::BuiltinFormatCode(2)));
    // C1 has s=2, so it uses format 164. Its formatCode attribute, once &quot; is unescaped, is
    // the code 0.000" in".
    EXPECT_EQ(sheet->Cells(1, 3).Text(), Shown(0.25, "0.000\" in\""));
    EXPECT_EQ(sheet->Cells(1, 4).Text(), Shown(44197, host::numfmt::BuiltinFormatCode(14)));
    // A shared string under a number format is rendered through that format's text section
    // (FormatText) rather than shown as plain text.
    EXPECT_EQ(sheet->Cells(1, 5).Text(), NumberFormat::Parse(host::numfmt::BuiltinFormatCode(49)).FormatText("text"));
    // ISO dates are serial numbers under the cell's format.
    EXPECT_EQ(sheet->Cells(1, 6).Stored().number, 44197);
    EXPECT_EQ(sheet->Cells(1, 6).Text(), Shown(44197, "yyyy-mm-dd"));
    // 1900-01-01 is serial 1, and 12:00 adds half a day, giving 1.5.
    EXPECT_EQ(sheet->Cells(1, 7).Stored().number, 1.5);
    // 10:10:10 is 36610 seconds, divided by 86400 seconds in a day.
    EXPECT_DOUBLE_EQ(sheet->Cells(1, 8).Stored().number, (10 * 3600 + 10 * 60 + 10) / 86400.0);
    EXPECT_EQ(sheet->Cells(1, 9).Stored().number, -0.0015);
}

// The workbook's date1904 flag must reach the renderer (A1 is formatted with true) and the ISO
// conversion, where 1904-01-02 becomes serial 1.
TEST_F(XlsxText, The1904DateSystemReachesTheRendererAndIsoDates) {
    xlsx_test::RawBook book;
    book.date1904 = true;
    book.xfNumFmts = {0, 14};
    book.sheets = {
        {"S", "<row r=\"1\"><c r=\"A1\" s=\"1\"><v>0</v></c><c r=\"B1\" t=\"d\"><v>1904-01-02</v></c></row>", ""}};
    auto sheet = Open(book);
    EXPECT_EQ(sheet->Cells(1, 1).Text(), Shown(0, host::numfmt::BuiltinFormatCode(14), true));
    EXPECT_EQ(sheet->Cells(1, 2).Stored().number, 1);
}

// A cell without r takes the column after the previous cell in its row, and a row without r takes
// the next row number. So the first cell lands at A3, the cell after D3 at E3, and the unnumbered
// row becomes row 4.
TEST_F(XlsxText, CellsWithoutReferencesFollowTheirNeighbours) {
    xlsx_test::RawBook book;
    book.sheets = {
        {"S", "<row r=\"3\"><c><v>1</v></c><c r=\"D3\"><v>4</v></c><c><v>5</v></c></row><row><c><v>6</v></c></row>",
         ""}};
    auto sheet = Open(book);
    std::vector<std::string> seen;
    sheet->ForEachPresentCell(*sheet->UsedRect(), [&](host::Cell& cell) {
        seen.push_back(host::ColumnLetters(cell.Column()) + std::to_string(cell.Row()) + "=" + cell.Text());
    });
    EXPECT_EQ(seen, (std::vector<std::string>{"A3=1", "D3=4", "E3=5", "A4=6"}));
}

// The XML lists B5 before A5 and row 5 before row 2. The walk still goes row by row and then
// column by column: C2, then A5, then B5.
TEST_F(XlsxText, CellsOutOfOrderAreWalkedInSheetOrder) {
    xlsx_test::RawBook book;
    book.sheets = {{"S",
                    "<row r=\"5\"><c r=\"B5\"><v>2</v></c><c r=\"A5\"><v>1</v></c></row><row r=\"2\"><c "
                    "r=\"C2\"><v>3</v></c></row>",
                    ""}};
    auto sheet = Open(book);
    std::vector<std::string> seen;
    // This rectangle covers all three cells, so the order, not the bounds, decides the result.
    sheet->ForEachPresentCell({1, 1, 9, 9}, [&](host::Cell& cell) { seen.push_back(cell.Text()); });
    EXPECT_EQ(seen, (std::vector<std::string>{"3", "1", "2"}));
    // A direct lookup also finds A5, even though it came second in its row.
    EXPECT_EQ(sheet->Cells(5, 1).Text(), "1");
}

}  // namespace
