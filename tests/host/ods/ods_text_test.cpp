// What an .ods cell shows: rendered from its value and its data style with the shared renderer,
// never taken from the text:p the writer stored.
#include <gtest/gtest.h>

#include "host/file_host/file_host.h"
#include "host/ods/ods_book_writer.h"
#include "support/temp_folder.h"
#include "support/test_files.h"

namespace {

// One table entry: the XML of a data style, the float written into a cell that uses it, and the
// exact string Text() must return. The test binds a cell style ce1 to N1, so every entry must
// define a top-level style with that name.
struct StyleCase {
    const char* dataStyle;  // a data style named N1 (and N1P0... for its maps)
    // Written as the cell's office:value, beside a text:p that always reads "stale", so only this
    // number and the style decide the result. For example, 44197 under YYYY-MM-DD must give
    // "2021-01-01".
    double value;
    // Compared verbatim, so leading and trailing spaces count, as in " 4/16" and "12,346 ".
    const char* shown;
};

// Each data style as LibreOffice writes it for the format in the comment.
const StyleCase
    kCases
        [] =
            {
                // General
                {R"(<number:number-style style:name="N1"><number:number number:min-integer-digits="1"/></number:number-style>)",
                 1234.5, "1234.5"},
                // #,##0.00
                {R"(<number:number-style style:name="N1"><number:number number:decimal-places="2" number:min-decimal-places="2" number:min-integer-digits="1" number:grouping="true"/></number:number-style>)",
                 1234.5, "1,234.50"},
                // 0.0## (optional decimals)
                {R"(<number:number-style style:name="N1"><number:number number:decimal-places="3" number:min-decimal-places="1" number:min-integer-digits="1"/></number:number-style>)",
                 2.5, "2.5"},
                // 0.0%
                {R"(<number:percentage-style style:name="N1"><number:number number:decimal-places="1" number:min-decimal-places="1" number:min-integer-digits="1"/><number:text>%</number:text></number:percentage-style>)",
                 0.125, "12.5%"},
                // [$$-409]#,##0.00;[RED]-[$$-409]#,##0.00
                {R"(<number:currency-style style:name="N1P0"><number:currency-symbol number:language="en" number:country="US">$</number:currency-symbol><number:number number:decimal-places="2" number:min-decimal-places="2" number:min-integer-digits="1" number:grouping="true"/></number:currency-style><number:currency-style style:name="N1"><style:text-properties fo:color="#ff0000"/><number:text>-</number:text><number:currency-symbol number:language="en" number:country="US">$</number:currency-symbol><number:number number:decimal-places="2" number:min-decimal-places="2" number:min-integer-digits="1" number:grouping="true"/><style:map style:condition="value()&gt;=0" style:apply-style-name="N1P0"/></number:currency-style>)",
                 -1234.5, "-$1,234.50"},
                // 0.00E+00
                {R"(<number:number-style style:name="N1"><number:scientific-number number:decimal-places="2" number:min-decimal-places="2" number:min-integer-digits="1" number:min-exponent-digits="2"/></number:number-style>)",
                 12345, "1.23E+04"},
                // # ?/?
                {R"(<number:number-style style:name="N1"><number:fraction number:min-integer-digits="0" number:min-numerator-digits="1" number:min-denominator-digits="1"/></number:number-style>)",
                 2.5, "2 1/2"},
                // # ?/16
                {R"(<number:number-style style:name="N1"><number:fraction number:min-integer-digits="0" number:min-numerator-digits="1" number:denominator-value="16"/></number:number-style>)",
                 0.25, " 4/16"},
                // 0.0,  (thousands)
                {R"(<number:number-style style:name="N1"><number:number number:decimal-places="1" number:min-decimal-places="1" number:min-integer-digits="1" number:display-factor="1000"/></number:number-style>)",
                 123456, "123.5"},
                // 0" kg"
                {R"(<number:number-style style:name="N1"><number:number number:decimal-places="0" number:min-integer-digits="1"/><number:text> kg</number:text></number:number-style>)",
                 12, "12 kg"},
                // 000-0000 (embedded text)
                {R"(<number:number-style style:name="N1"><number:number number:decimal-places="0" number:min-integer-digits="7"><number:embedded-text number:position="4">-</number:embedded-text></number:number></number:number-style>)",
                 5551234, "555-1234"},
                // [<100]"small";[>=100]"large" — conditions of its own
                {R"(<number:number-style style:name="N1P0"><number:text>small</number:text></number:number-style><number:number-style style:name="N1P1"><number:text>large</number:text></number:number-style><number:number-style style:name="N1"><number:text>other</number:text><style:map style:condition="value()&lt;100" style:apply-style-name="N1P0"/><style:map style:condition="value()&gt;=100" style:apply-style-name="N1P1"/></number:number-style>)",
                 150, "large"},
                // 0;-0;"zero"
                {R"(<number:number-style style:name="N1P0"><number:number number:decimal-places="0" number:min-integer-digits="1"/></number:number-style><number:number-style style:name="N1P1"><number:text>-</number:text><number:number number:decimal-places="0" number:min-integer-digits="1"/></number:number-style><number:number-style style:name="N1"><number:text>zero</number:text><style:map style:condition="value()&gt;0" style:apply-style-name="N1P0"/><style:map style:condition="value()&lt;0" style:apply-style-name="N1P1"/></number:number-style>)",
                 0, "zero"},
                // YYYY-MM-DD
                {R"(<number:date-style style:name="N1"><number:year number:style="long"/><number:text>-</number:text><number:month number:style="long"/><number:text>-</number:text><number:day number:style="long"/></number:date-style>)",
                 44197, "2021-01-01"},
                // NNNN, MMMM D (day of week, month name)
                {R"(<number:date-style style:name="N1"><number:day-of-week number:style="long"/><number:text>, </number:text><number:month number:textual="true" number:style="long"/><number:text> </number:text><number:day/></number:date-style>)",
                 44197, "Friday, January 1"},
                // [HH]:MM:SS.00
                {R"(<number:time-style style:name="N1" number:truncate-on-overflow="false"><number:hours number:style="long"/><number:text>:</number:text><number:minutes number:style="long"/><number:text>:</number:text><number:seconds number:style="long" number:decimal-places="2"/></number:time-style>)",
                 1.5 + 1.5 / 86400, "36:00:01.50"},
                // HH:MM AM/PM
                {R"(<number:time-style style:name="N1"><number:hours/><number:text>:</number:text><number:minutes number:style="long"/><number:text> </number:text><number:am-pm/></number:time-style>)",
                 0.75, "6:00 PM"},
                // BOOLEAN on a number
                {R"(<number:boolean-style style:name="N1"><number:boolean/></number:boolean-style>)", 0, "FALSE"},

                // What LibreOffice shows for each of the following.
                // #,##0 with text after the last digit, as other writers store "#,##0 ": grouping stays
                {R"(<number:number-style style:name="N1"><number:number number:decimal-places="0" number:min-integer-digits="1" number:grouping="true"><number:embedded-text number:position="0"> </number:embedded-text></number:number></number:number-style>)",
                 12345.6789, "12,346 "},
                {R"(<number:number-style style:name="N1"><number:number number:decimal-places="2" number:min-decimal-places="2" number:min-integer-digits="1" number:grouping="true"><number:embedded-text number:position="0">x</number:embedded-text></number:number></number:number-style>)",
                 -12345.6789, "-12,345x.68"},
                // text between the digits: no grouping
                {R"(<number:number-style style:name="N1"><number:number number:decimal-places="0" number:min-integer-digits="7" number:grouping="true"><number:embedded-text number:position="4">-</number:embedded-text></number:number></number:number-style>)",
                 12345.6789, "001-2346"},
                // Excel's "yyyy-mm-dd;@" as a text style with one map: every number is a date, a negative one
                // a date that cannot be (LibreOffice shows 1899-12-28 there, Excel its #s)
                {R"(<number:date-style style:name="N1P0"><number:year number:style="long"/><number:text>-</number:text><number:month number:style="long"/><number:text>-</number:text><number:day number:style="long"/></number:date-style><number:text-style style:name="N1"><number:text-content/><style:map style:condition="value()&gt;=0" style:apply-style-name="N1P0"/></number:text-style>)",
                 -1.2, "########"},
                {R"(<number:date-style style:name="N1P0"><number:year number:style="long"/><number:text>-</number:text><number:month number:style="long"/><number:text>-</number:text><number:day number:style="long"/></number:date-style><number:text-style style:name="N1"><number:text-content/><style:map style:condition="value()&lt;=1.7976931348623157E+308" style:apply-style-name="N1P0"/></number:text-style>)",
                 12345.6789, "1933-10-18"},
                // "0.00;@": a negative number signed; "t:"@ with a map for positive numbers shows zero by it too
                {R"(<number:number-style style:name="N1P0"><number:number number:decimal-places="2" number:min-decimal-places="2" number:min-integer-digits="1"/></number:number-style><number:text-style style:name="N1"><number:text-content/><style:map style:condition="value()&gt;=0" style:apply-style-name="N1P0"/></number:text-style>)",
                 -12345.6789, "-12345.68"},
                {R"(<number:number-style style:name="N1P0"><number:number number:decimal-places="1" number:min-decimal-places="1" number:min-integer-digits="1"/></number:number-style><number:text-style style:name="N1"><number:text>t:</number:text><number:text-content/><style:map style:condition="value()&gt;0" style:apply-style-name="N1P0"/></number:text-style>)",
                 0, "0.0"},
                // "0.00;(0.00);@"
                {R"(<number:number-style style:name="N1P0"><number:number number:decimal-places="2" number:min-decimal-places="2" number:min-integer-digits="1"/></number:number-style><number:number-style style:name="N1P1"><number:text>(</number:text><number:number number:decimal-places="2" number:min-decimal-places="2" number:min-integer-digits="1"/><number:text>)</number:text></number:number-style><number:text-style style:name="N1"><number:text-content/><style:map style:condition="value()&gt;=0" style:apply-style-name="N1P0"/><style:map style:condition="value()&lt;0" style:apply-style-name="N1P1"/></number:text-style>)",
                 -12345.6789, "(12345.68)"},
};

// Fixture that gives each test a temporary folder for generated books and a file host that opens
// them as workbooks.
class OdsText : public ::testing::Test {
protected:
    // Receives every generated .ods file; Make builds paths inside it with operator/.
    testing_support::TempFolder folder;
    // Creates the application objects that open the books; every test pairs CreateObject with
    // Quit.
    host::FileHost hostClass;
    // Number of books this fixture instance has written. It is pre-incremented, so the first file
    // is text1.ods and the second text2.ods, and several books in one test never share a name.
    int made = 0;

    // Zips the parts built from book into a new file in the folder and returns its path for
    // Workbooks().Open. The loop in DataStylesShowAsTheirFormatCodes calls it once per case, so
    // each style gets its own file.
    std::string Make(const ods_test::RawBook& book) {
        std::string path = folder / ("text" + std::to_string(++made) + ".ods");
        testing_support::WriteZip(path, ods_test::BookParts(book));
        return path;
    }
};

// Runs every kCases entry through its own book and application. The style XML and a cell style ce1
// bound to N1 go into the automatic styles, and one float cell using ce1 goes into sheet "S". The
// text of A1 must then equal the entry's shown string.
TEST_F(OdsText, DataStylesShowAsTheirFormatCodes) {
    // Several cases are decided by maps. -1234.5 fails N1's value()>=0 map, so N1's own "-" and
    // "$" layout gives "-$1,234.50". 150 fails <100 but meets >=100, so N1P1 shows "large". 0
    // meets neither map of the 0;-0;"zero" style and falls back to N1's own "zero".
    for (const StyleCase& style : kCases) {
        // Tags any failure with the style XML, so a mismatch shows which entry of the table broke.
        SCOPED_TRACE(style.dataStyle);
        ods_test::RawBook book;
        // ce1 inherits from Default and names N1 as its data style, the name that every case's
        // top-level style carries.
        book.automaticStyles =
            std::string(style.dataStyle) +
            R"(<style:style style:name="ce1" style:family="table-cell" style:parent-style-name="Default" style:data-style-name="N1"/>)";
        // The stored paragraph is stale: it must not decide.
        book.tables.push_back(
            {"S", "<table:table-row>" + ods_test::FloatCell(style.value, "ce1", "stale") + "</table:table-row>"});
        // A new application per case, closed by Quit at the end of the pass, so nothing from one
        // case's workbook carries over into the next.
        auto app = hostClass.CreateObject();
        // The book has one table, so index 0 is sheet "S".
        auto sheet = app->Workbooks().Open(Make(book))->Worksheets()[0];
        // Cells is 1-based: (1, 1) is the only cell written, the first cell of the first row.
        EXPECT_EQ(sheet->Cells(1, 1).Text(), style.shown);
        app->Quit();
    }
}

// Checks where a cell's data style comes from when the cell names none directly: the parent chain
// of its cell style, then the row's default cell style, then the column's. With none of these it
// falls back to General.
TEST_F(OdsText, StylesComeFromTheCellTheRowTheColumnOrTheirParents) {
    ods_test::RawBook book;
    // N2 and TwoPlaces live in the common styles, while ce1 in the automatic styles only names
    // TwoPlaces as its parent. The two-decimal format can therefore be reached only by following
    // the parent across the two style sets.
    book.styles =
        R"(<number:number-style style:name="N2"><number:number number:decimal-places="2" number:min-integer-digits="1"/></number:number-style>)"
        R"(<style:style style:name="TwoPlaces" style:family="table-cell" style:data-style-name="N2"/>)";
    // ce3 carries the three-decimal N3 directly and is used only as a row or column default, never
    // on a cell itself.
    book.automaticStyles =
        R"(<number:number-style style:name="N3"><number:number number:decimal-places="3" number:min-integer-digits="1"/></number:number-style>)"
        R"(<style:style style:name="ce1" style:family="table-cell" style:parent-style-name="TwoPlaces"/>)"
        R"(<style:style style:name="ce3" style:family="table-cell" style:data-style-name="N3"/>)";
    // Row 1 has ce1 on A1 and unstyled B1 and C1. Row 2 defaults to ce3 and holds an unstyled A2.
    // The column list after the flag gives column B the ce3 default and leaves columns A and C
    // without one.
    book.tables.push_back(
        {"S",
         "<table:table-row>" + ods_test::FloatCell(1, "ce1") + ods_test::FloatCell(1) + ods_test::FloatCell(1) +
             "</table:table-row><table:table-row table:default-cell-style-name=\"ce3\">" + ods_test::FloatCell(1) +
             "</table:table-row>",
         false,
         R"(<table:table-column/><table:table-column table:default-cell-style-name="ce3"/><table:table-column/>)"});
    auto app = hostClass.CreateObject();
    auto sheet = app->Workbooks().Open(Make(book))->Worksheets()[0];
    EXPECT_EQ(sheet->Cells(1, 1).Text(), "1.00");   // the parent's data style
    EXPECT_EQ(sheet->Cells(1, 2).Text(), "1.000");  // the column's default
    // C1 has no cell, row or column style, so its 1 keeps no decimals.
    EXPECT_EQ(sheet->Cells(1, 3).Text(), "1");      // General
    // A2 shows three decimals from the row default even though column A has no default.
    EXPECT_EQ(sheet->Cells(2, 1).Text(), "1.000");  // the row's default
    app->Quit();
}

// Reads cells of each ODF value type and checks both Text() and Stored(). Dates and times are
// converted from their ISO attributes to serial numbers, and strings come from the paragraph
// content. Formula results and errors keep the formula flag. A covered cell keeps its value but
// shows nothing.
TEST_F(OdsText, ValueTypesAndWhatTheyStore) {
    ods_test::RawBook book;
    book.automaticStyles =
        R"(<number:date-style style:name="N1"><number:year number:style="long"/><number:text>-</number:text><number:month number:style="long"/><number:text>-</number:text><number:day number:style="long"/></number:date-style>)"
        R"(<number:time-style style:name="N2"><number:hours number:style="long"/><number:text>:</number:text><number:minutes number:style="long"/><number:text>:</number:text><number:seconds number:style="long"/></number:time-style>)"
        R"(<style:style style:name="date" style:family="table-cell" style:data-style-name="N1"/>)"
        R"(<style:style style:name="time" style:family="table-cell" style:data-style-name="N2"/>)";
    // Row 1 holds, in columns 1 to 7: a date, a time, a boolean, a two-paragraph string, a cached
    // #DIV/0! error, a string formula, and a cell spanning two rows. The first three carry text:p
    // "x" and the formula cell "zz", none of which may be shown. Row 2 holds a date in column 1,
    // five repeated empty cells for columns 2 to 6, and the covered cell in column 7 under the
    // spanned cell.
    book.tables.push_back(
        {"S",
         R"(<table:table-row>)"
         R"(<table:table-cell table:style-name="date" office:value-type="date" office:date-value="2021-01-01T12:00:00"><text:p>x</text:p></table:table-cell>)"
         R"(<table:table-cell table:style-name="time" office:value-type="time" office:time-value="PT10H10M10.5S"><text:p>x</text:p></table:table-cell>)"
         R"(<table:table-cell office:value-type="boolean" office:boolean-value="true"><text:p>x</text:p></table:table-cell>)"
         R"(<table:table-cell office:value-type="string"><text:p>a<text:s text:c="2"/>b<text:span>c</text:span></text:p><text:p>d</text:p></table:table-cell>)"
         R"(<table:table-cell table:formula="of:=1/0" office:value-type="float" office:value="0" calcext:value-type="error"><text:p>#DIV/0!</text:p></table:table-cell>)"
         R"(<table:table-cell office:value-type="string" office:string-value="ab" table:formula="of:=&quot;a&quot;&amp;&quot;b&quot;"><text:p>zz</text:p></table:table-cell>)"
         R"(<table:table-cell table:number-columns-spanned="1" table:number-rows-spanned="2" office:value-type="string"><text:p>top</text:p></table:table-cell>)"
         R"(</table:table-row><table:table-row>)"
         R"(<table:table-cell table:style-name="date" office:value-type="date" office:date-value="17098-10-04"/>)"
         R"(<table:table-cell table:number-columns-repeated="5"/>)"
         R"(<table:covered-table-cell office:value-type="float" office:value="7"><text:p>7</text:p></table:covered-table-cell>)"
         R"(</table:table-row>)"});
    auto app = hostClass.CreateObject();
    auto sheet = app->Workbooks().Open(Make(book))->Worksheets()[0];
    EXPECT_EQ(sheet->Cells(1, 1).Text(), "2021-01-01");
    // 2021-01-01T12:00:00 is stored as 44197.5: the serial that kCases shows as 2021-01-01, plus
    // half a day for noon.
    EXPECT_EQ(sheet->Cells(1, 1).Stored().number, 44197.5);
    // A date past the year 9999, as LibreOffice writes a large number under a date style.
    EXPECT_EQ(sheet->Cells(2, 1).Stored().number, 5551234);
    // The date-value is read back to its serial, but a year past 9999 cannot be shown under the
    // date style, so the cell fills with #.
    EXPECT_EQ(sheet->Cells(2, 1).Text(), "########");
    // PT10H10M10.5S shows as 10:10:11 because N2's seconds have no decimal places, so the half
    // second rounds up.
    EXPECT_EQ(sheet->Cells(1, 2).Text(), "10:10:11");
    // The boolean cell has no data style, yet it shows TRUE from office:boolean-value, not its "x"
    // paragraph.
    EXPECT_EQ(sheet->Cells(1, 3).Text(), "TRUE");
    EXPECT_EQ(sheet->Cells(1, 3).Stored().kind, host::StoredKind::Boolean);
    // text:s with c="2" becomes two spaces, the span's text joins inline, and each further text:p
    // adds a line break, giving "a  bc\nd".
    EXPECT_EQ(sheet->Cells(1, 4).Stored().text, "a  bc\nd");
    // The cell says float with value 0, but calcext:value-type="error" makes it an Error, and its
    // cached paragraph becomes its text.
    host::StoredValue error = sheet->Cells(1, 5).Stored();
    EXPECT_EQ(error.kind, host::StoredKind::Error);
    EXPECT_TRUE(error.formula);
    EXPECT_EQ(sheet->Cells(1, 5).Text(), "#DIV/0!");
    // The value comes from office:string-value "ab", not from the "zz" paragraph.
    EXPECT_EQ(sheet->Cells(1, 6).Stored().text, "ab");
    EXPECT_TRUE(sheet->Cells(1, 6).Stored().formula);
    // A covered cell keeps its value but shows nothing, as in the application.
    EXPECT_EQ(sheet->Cells(2, 7).Stored().number, 7);
    EXPECT_EQ(sheet->Cells(2, 7).Text(), "");
    app->Quit();
}

// A formula's cached error, as LibreOffice writes it today (an empty string value beside the error's
// type) and as other writers do (the number 0 beside the error's text), shows its text.
TEST_F(OdsText, ACachedErrorShowsItsTextHoweverTheWriterStoredIt) {
    ods_test::RawBook book;
    // Columns 1 to 3 are formulas whose cached result is an error. Column 1 marks it with
    // calcext:value-type error and an empty string value. Columns 2 and 3 use a float 0 with the
    // error text in text:p, one of them in the Err:502 form. Columns 4 and 5 are controls: a
    // formula whose "0" is a real number, and a plain float whose paragraph reads "#N/A".
    book.tables.push_back(
        {"S",
         R"(<table:table-row>)"
         R"(<table:table-cell table:formula="of:=foo" office:value-type="string" office:string-value="" calcext:value-type="error"><text:p>#NAME?</text:p></table:table-cell>)"
         R"(<table:table-cell table:formula="of:=1/0" office:value-type="float" office:value="0"><text:p>#DIV/0!</text:p></table:table-cell>)"
         R"(<table:table-cell table:formula="of:=[.Z9]" office:value-type="float" office:value="0"><text:p>Err:502</text:p></table:table-cell>)"
         R"(<table:table-cell table:formula="of:=1-1" office:value-type="float" office:value="0"><text:p>0</text:p></table:table-cell>)"
         R"(<table:table-cell office:value-type="float" office:value="0"><text:p>#N/A</text:p></table:table-cell>)"
         R"(</table:table-row>)"});
    auto app = hostClass.CreateObject();
    auto sheet = app->Workbooks().Open(Make(book))->Worksheets()[0];
    // All three stored forms must end up as the Error kind with the formula flag kept.
    for (int column : {1, 2, 3}) {
        host::StoredValue error = sheet->Cells(1, column).Stored();
        // Streams the column number, so a failure shows which of the three forms broke.
        EXPECT_EQ(error.kind, host::StoredKind::Error) << column;
        EXPECT_TRUE(error.formula);
    }
    EXPECT_EQ(sheet->Cells(1, 1).Text(), "#NAME?");
    EXPECT_EQ(sheet->Cells(1, 2).Text(), "#DIV/0!");
    EXPECT_EQ(sheet->Cells(1, 3).Text(), "Err:502");
    // A formula's number, and a number that is no formula's whatever its stale text says, stay numbers.
    EXPECT_EQ(sheet->Cells(1, 4).Stored().kind, host::StoredKind::Number);
    // Without a formula, "#N/A" in the paragraph is not taken as an error.
    EXPECT_EQ(sheet->Cells(1, 5).Stored().kind, host::StoredKind::Number);
    // The value 0 is rendered by General, not taken from the "#N/A" text.
    EXPECT_EQ(sheet->Cells(1, 5).Text(), "0");
    app->Quit();
}

// Checks that the book's null date is used both when a float is shown under a date style and when
// a date-value is turned into a stored serial.
TEST_F(OdsText, TheNullDateDecidesWhatADateShows) {
    ods_test::RawBook book;
    // With a null date of 1904-01-01, serial 0 is that day itself. A1's 0 therefore shows as
    // "1904-01-01", and 1904-01-03 is stored as 2, two days later.
    book.nullDate = "1904-01-01";
    book.automaticStyles =
        R"(<number:date-style style:name="N1"><number:year number:style="long"/><number:text>-</number:text><number:month number:style="long"/><number:text>-</number:text><number:day number:style="long"/></number:date-style>)"
        R"(<style:style style:name="date" style:family="table-cell" style:data-style-name="N1"/>)";
    book.tables.push_back(
        {"S",
         "<table:table-row>" + ods_test::FloatCell(0, "date") +
             R"(<table:table-cell table:style-name="date" office:value-type="date" office:date-value="1904-01-03"/>)"
             "</table:table-row>"});
    auto app = hostClass.CreateObject();
    auto sheet = app->Workbooks().Open(Make(book))->Worksheets()[0];
    EXPECT_EQ(sheet->Cells(1, 1).Text(), "1904-01-01");
    EXPECT_EQ(sheet->Cells(1, 2).Stored().number, 2);
    app->Quit();
}

}  // namespace
