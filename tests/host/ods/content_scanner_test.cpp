// The content scanner against expat: for every construct, the same table or the same refusal; the
// scanner reads what spreadsheet writers write and leaves everything else to expat.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/containers/zip/deflate.h"
#include "host/containers/zip/inflating_part.h"
#include "host/ods/content_part.h"
#include "host/ods/content_reading.h"
#include "support/first_difference.h"

namespace {

using host::ods::ContentReading;
using host::ods::ReadAndDump;
using testing_support::FirstDifference;

// Namespace names against which both readers resolve prefixes; kRoot binds the four usual prefixes
// to them, and several cases rebind or drop these to test prefix handling.
const std::string kOffice = "urn:oasis:names:tc:opendocument:xmlns:office:1.0";
const std::string kTable = "urn:oasis:names:tc:opendocument:xmlns:table:1.0";
const std::string kText = "urn:oasis:names:tc:opendocument:xmlns:text:1.0";
const std::string kCalcext = "urn:org:documentfoundation:names:experimental:calc:xmlns:calcext:1.0";

const std::string kDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
// kRoot's last character is the root's closing ">", which the cases that add a declaration to the
// root rely on when they cut or insert just before it.
const std::string kRoot = "<office:document-content xmlns:office=\"" + kOffice + "\" xmlns:table=\"" + kTable +
                          "\" xmlns:text=\"" + kText + "\" xmlns:calcext=\"" + kCalcext + "\" office:version=\"1.3\">";

// A content part whose spreadsheet holds tables (the markup inside office:spreadsheet).
std::string Content(const std::string& tables, const std::string& declaration = kDeclaration,
                    const std::string& root = kRoot) {
    // Every part built here shares one declaration, root and wrapper around the tables, so a case
    // differs from the others only in what it is named for; callers pass another declaration or
    // root to test those.
    return declaration + root + "<office:automatic-styles/><office:body><office:spreadsheet>" + tables +
           "</office:spreadsheet></office:body></office:document-content>";
}

// One table of one row holding cells.
std::string Cells(const std::string& cells) {
    // The column element declares three columns and the one row holds the given cells, so a case
    // about a cell's markup needs only that markup.
    return Content(
        "<table:table table:name=\"S\"><table:table-column table:number-columns-repeated=\"3\"/>"
        "<table:table-row>" +
        cells + "</table:table-row></table:table>");
}

// The two flags say which path is expected: scanned false with refused false means the scanner
// declined the part and expat read it, while false with true means expat's refusal.
struct Case {
    const char* name;
    std::string xml;
    bool scanned;  // whether the scanner reads it itself
    bool refused;  // whether the part is refused (by both)
};

// Reads the part both ways and requires identical dumps, so tables and refusal messages must both
// agree; it then checks which reader handled the part and whether the result is a refusal.
void ExpectSameAsExpat(const Case& item) {
    SCOPED_TRACE(item.name);
    bool scanned = false;
    // ReadAndDump sets scanned to whether the scanner read the part itself instead of handing it
    // to expat.
    std::string scanner = ReadAndDump(item.xml, ContentReading::Scanner, &scanned);
    std::string expat = ReadAndDump(item.xml, ContentReading::Expat);
    // The dumps must agree completely, which FirstDifference reports as an empty result.
    EXPECT_EQ(FirstDifference(scanner, expat), "");
    EXPECT_EQ(scanned, item.scanned);
    // rfind from position 0 only tests whether the dump starts with "refused", so the word
    // appearing later in a table does not count.
    EXPECT_EQ(scanner.rfind("refused", 0) == 0, item.refused) << scanner;
}

TEST(ContentScanner, ReadsWhatWritersWriteAsExpatDoes) {
    const std::string number =
        "<table:table-cell office:value-type=\"float\" office:value=\"2.5\"><text:p>2.5</text:p>"
        "</table:table-cell>";
    // In the repeat case the first table's rows add up to 3 + 1 + 1048570 = 1048574, staying
    // inside the sheet. The last case fills 1048576 rows before its cell, which puts that cell
    // past the last row, and both readers refuse it.
    std::vector<Case> cases = {
        {"values of every type, styles and formulas",
         Cells("<table:table-cell table:style-name=\"ce1\" office:value-type=\"float\" office:value=\"1.5\" "
               "calcext:value-type=\"float\"><text:p>1.5</text:p></table:table-cell>"
               "<table:table-cell office:value-type=\"percentage\" office:value=\"0.25\"/>"
               "<table:table-cell office:value-type=\"currency\" office:currency=\"EUR\" office:value=\"3\"/>"
               "<table:table-cell office:value-type=\"date\" office:date-value=\"2024-02-29T12:00:00\"/>"
               "<table:table-cell office:value-type=\"time\" office:time-value=\"PT01H30M00S\"/>"
               "<table:table-cell office:value-type=\"boolean\" office:boolean-value=\"true\"/>"
               "<table:table-cell office:value-type=\"string\" office:string-value=\"kept\"><text:p>shown</text:p>"
               "</table:table-cell>"
               "<table:table-cell table:formula=\"of:=1/0\" office:value-type=\"float\" office:value=\"0\">"
               "<text:p>#DIV/0!</text:p></table:table-cell>"
               "<table:table-cell table:formula=\"of:=NA()\" office:value-type=\"string\" office:string-value=\"\" "
               "calcext:value-type=\"error\"><text:p>#N/A</text:p></table:table-cell>"),
         true, false},
        {"repeated rows, cells and columns, covered cells and a matrix",
         Content("<table:table table:name=\"R\" table:style-name=\"ta1\">"
                 "<table:table-column table:number-columns-repeated=\"2\" table:default-cell-style-name=\"ce2\"/>"
                 "<table:table-column table:default-cell-style-name=\"ce3\"/>"
                 "<table:table-row table:number-rows-repeated=\"3\" table:default-cell-style-name=\"ce4\">"
                 "<table:table-cell table:number-columns-repeated=\"4\" office:value-type=\"float\" "
                 "office:value=\"7\"/><table:table-cell table:number-columns-repeated=\"1020\"/></table:table-row>"
                 "<table:table-row><table:table-cell table:number-columns-spanned=\"2\" office:value-type=\"float\" "
                 "office:value=\"1\"/><table:covered-table-cell office:value-type=\"float\" office:value=\"9\"/>"
                 "<table:table-cell table:formula=\"of:=TRANSPOSE([.A1:.A2])\" "
                 "table:number-matrix-rows-spanned=\"1\" table:number-matrix-columns-spanned=\"2\" "
                 "office:value-type=\"float\" office:value=\"7\"/></table:table-row>"
                 "<table:table-row table:number-rows-repeated=\"1048570\"><table:table-cell/></table:table-row>"
                 "</table:table><table:table table:name=\"Empty\"/>"
                 "<table:table table:name=\"No rows\"><table:table-column/></table:table>"),
         true, false},
        {"text: spaces, tabs, line breaks, spans and paragraphs",
         Cells("<table:table-cell><text:p>a<text:s/>b<text:s text:c=\"3\"/>c<text:tab/>d<text:line-break/>e"
               "</text:p><text:p><text:span text:style-name=\"T1\">second</text:span> <text:a>link</text:a></text:p>"
               "</table:table-cell>"
               "<table:table-cell office:value-type=\"float\" office:value=\"4\"><text:p>4<text:s/>m</text:p>"
               "</table:table-cell>"),
         true, false},
        {"entities and character references",
         Cells("<table:table-cell table:style-name=\"a&amp;b&lt;&gt;&quot;&apos;\" office:value-type=\"string\">"
               "<text:p>&lt;1&gt; &amp; &quot;q&quot; &apos;a&apos; &#65;&#x42;&#xe9;&#x1F600;&#8364;</text:p>"
               "</table:table-cell>"
               "<table:table-cell office:value-type=\"float\" office:value=\"&#49;&#x2e;5\"/>"),
         true, false},
        {"UTF-8 text and attribute values",
         Content("<table:table table:name=\"Mesures é 測\"><table:table-row><table:table-cell "
                 "office:value-type=\"string\"><text:p>°C – 測定 😀</text:p></table:table-cell>"
                 "</table:table-row></table:table>"),
         true, false},
        {"single quotes, attribute order and white space in tags",
         Content("<table:table\n table:name = 'Q'  ><table:table-row\ttable:number-rows-repeated='2' >"
                 "<table:table-cell office:value = \"3\"\r\n office:value-type='float' table:style-name=\"c'1\" />"
                 "<table:table-cell office:value-type='string' ><text:p >x</text:p ></table:table-cell >"
                 "</table:table-row ></table:table >"),
         true, false},
        {"line ends and white space in text and attribute values",
         Cells("<table:table-cell table:style-name=\"a\tb\nc\r\nd\re\" office:value-type=\"string\">"
               "<text:p>one\r\ntwo\rthree\n\tfour  </text:p></table:table-cell>"),
         true, false},
        {"pretty-printed markup",
         Content("\n  <table:table table:name=\"P\">\n    <table:table-row>\n      " + number +
                     "\n      <table:table-cell>\n        <text:p>t</text:p>\n      </table:table-cell>\n"
                     "    </table:table-row>\n  </table:table>\n",
                 "<?xml version='1.0' encoding='UTF-8' standalone='yes' ?>\r\n\r\n"),
         true, false},
        {"no declaration, other prefixes and white space after the root",
         "<o:document-content xmlns:o=\"" + kOffice + "\" xmlns:t=\"" + kTable + "\" xmlns:p=\"" + kText +
             "\" xmlns:office=\"" + kOffice +
             "\"><o:body><office:spreadsheet><t:table t:name=\"O\"><t:table-row>"
             "<t:table-cell o:value-type=\"float\" office:value=\"5\"><p:p>5</p:p></t:table-cell></t:table-row>"
             "</t:table></office:spreadsheet></o:body></o:document-content>\n\t ",
         true, false},
        {"the tables' namespace as the default one",
         "<office:document-content xmlns:office=\"" + kOffice + "\" xmlns=\"" + kTable + "\" xmlns:text=\"" + kText +
             "\"><office:body><office:spreadsheet><table name=\"D\"><table-row><table-cell "
             "office:value-type=\"float\" office:value=\"6\"/></table-row></table></office:spreadsheet></office:body>"
             "</office:document-content>",
         true, false},
        {"the null date and content outside the tables",
         Content("<table:calculation-settings><table:null-date table:date-value=\"1904-01-01\"/>"
                 "</table:calculation-settings><table:table table:name=\"N\"><table:table-row>"
                 "<table:table-cell office:value-type=\"date\" office:date-value=\"1904-01-02\"/></table:table-row>"
                 "</table:table><table:named-expressions/>"),
         true, false},
        {"a cell's values past the sheet's last row, refused alike",
         Content("<table:table table:name=\"Far\"><table:table-row table:number-rows-repeated=\"1048576\">"
                 "<table:table-cell/></table:table-row><table:table-row>" +
                 number + "</table:table-row></table:table>"),
         false, true},
    };
    for (const Case& item : cases) {
        ExpectSameAsExpat(item);
    }
}

TEST(ContentScanner, LeavesEverythingElseToExpat) {
    const std::string cell = "<table:table-cell office:value-type=\"float\" office:value=\"1\"/>";
    // The first group is declined by the scanner yet read by expat; the second is refused by both.
    // Offsets cut the shared markup: kDeclaration's "1.0" starts at character 15, substr(39) drops
    // the 39-character declaration, the last 26 characters are "</office:document-content>", and
    // kDeclaration.size() + kRoot.size() - 1 falls just before the root's closing ">".
    std::vector<Case> cases = {
        // Read by expat all the same.
        {"a comment in a row", Cells(cell + "<!-- note -->" + cell), false, false},
        {"a comment before the root", Content(cell, kDeclaration + "<!-- c -->"), false, false},
        {"an instruction in a cell", Cells("<table:table-cell><?pi x?><text:p>a</text:p></table:table-cell>"), false,
         false},
        {"CDATA in a paragraph", Cells("<table:table-cell><text:p><![CDATA[a<b]]></text:p></table:table-cell>"), false,
         false},
        {"a namespace declared on a table",
         Content("<table:table xmlns:t=\"" + kTable + "\" table:name=\"X\"><t:table-row>" + cell +
                 "</t:table-row></table:table>"),
         false, false},
        {"a byte order mark", "\xEF\xBB\xBF" + Cells(cell), false, false},
        {"names beyond ASCII", Cells("<table:table-cell office:value-type=\"float\" office:value=\"1\" été=\"x\"/>"),
         false, false},
        {"XML 1.1", Cells(cell).replace(15, 3, "1.1"), false, false},
        {"another encoding declared", Content(cell, "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>"), false, false},
        {"the XML namespace's prefix bound",
         Cells(cell).replace(kDeclaration.size() + kRoot.size() - 1, 0,
                             " xmlns:xml=\"http://www.w3.org/XML/1998/namespace\""),
         false, false},
        {"a cell's attribute under two prefixes of one namespace",
         Content("<table:table table:name=\"T\"><table:table-row><table:table-cell office:value-type=\"float\" "
                 "o:value-type=\"string\"/></table:table-row></table:table>",
                 kDeclaration, kRoot.substr(0, kRoot.size() - 1) + " xmlns:o=\"" + kOffice + "\">"),
         false, true},
        // Refused by expat, or by the reader, with expat's words.
        {"a document type", "<?xml version=\"1.0\"?><!DOCTYPE x [<!ENTITY e \"v\">]>" + Cells(cell).substr(39), false,
         true},
        {"an entity of its own", Cells("<table:table-cell><text:p>&nbsp;</text:p></table:table-cell>"), false, true},
        {"a character reference to no character", Cells("<table:table-cell><text:p>&#0;</text:p></table:table-cell>"),
         false, true},
        {"an unbound prefix", Cells("<table:table-cell x:y=\"1\"/>"), false, true},
        {"an attribute written twice", Cells("<table:table-cell office:value=\"1\" office:value=\"2\"/>"), false, true},
        {"mismatched end tags", Cells("<table:table-cell><text:p>a</text:span></table:table-cell>"), false, true},
        {"an element left open", Cells(cell).substr(0, Cells(cell).size() - 26), false, true},
        {"\"<\" in an attribute value", Cells("<table:table-cell table:style-name=\"a<b\"/>"), false, true},
        {"a control character", Cells("<table:table-cell><text:p>a\x01</text:p></table:table-cell>"), false, true},
        {"\"]]>\" in text", Cells("<table:table-cell><text:p>a]]>b</text:p></table:table-cell>"), false, true},
        {"broken UTF-8", Cells("<table:table-cell><text:p>a\xC3(</text:p></table:table-cell>"), false, true},
        {"text after the root", Cells(cell) + "x", false, true},
        {"a second root", Cells(cell) + "<x/>", false, true},
        {"a repeat count that is no number", Cells("<table:table-cell table:number-columns-repeated=\"many\"/>"), false,
         true},
        {"a number that is none", Cells("<table:table-cell office:value-type=\"float\" office:value=\"1,5\"/>"), false,
         true},
    };
    for (const Case& item : cases) {
        ExpectSameAsExpat(item);
    }
}

// A part of about size bytes (6 MB: read in two halves side by side); extra goes into its last rows.
std::string LargeContent(const std::string& extra, size_t size = size_t{6} << 20) {
    std::string rows;
    // Rows are added until the text reaches size, so the finished part runs somewhat over size
    // once the wrapper, extra and the After table are added. Every seventh row is repeated twice,
    // so sheet rows run ahead of n, and each second cell's "&lt;" puts an entity in every row.
    for (int row = 1; rows.size() < size; ++row) {
        std::string n = std::to_string(row);
        rows += "<table:table-row" + std::string(row % 7 == 0 ? " table:number-rows-repeated=\"2\"" : "") +
                "><table:table-cell office:value-type=\"float\" office:value=\"" + n + "\"><text:p>" + n +
                "</text:p></table:table-cell><table:table-cell table:style-name=\"s" + std::to_string(row % 5) +
                "\" office:value-type=\"string\"><text:p>&lt;" + n + "</text:p></table:table-cell>" +
                "<table:table-cell table:number-columns-repeated=\"3\"/></table:table-row>";
    }
    // extra lands after the last generated row inside Big, and a second table follows it, so
    // anything placed there sits in the part's later half with content still after it.
    return Content("<table:table table:name=\"Big\"><table:table-column table:default-cell-style-name=\"c1\"/>" + rows +
                   extra +
                   "</table:table><table:table table:name=\"After\"><table:table-row>"
                   "<table:table-cell office:value-type=\"float\" office:value=\"1\"/></table:table-row>"
                   "</table:table>");
}

TEST(ContentScanner, ReadsLargePartsInHalvesAsExpatDoes) {
    const std::string row = "<table:table-row><table:table-cell office:value-type=\"float\" office:value=\"2\"/>";
    // A 6 MB part is read in halves; a comment in one half sends the whole part to expat with the
    // same table, and a stray end tag is refused by both with the same words.
    std::vector<Case> cases = {
        {"rows of numbers and texts", LargeContent(""), true, false},
        {"a comment near the end", LargeContent(row + "<!-- c --></table:table-row>"), false, false},
        {"damage near the end", LargeContent(row + "</table:table-cell>"), false, true},
    };
    for (const Case& item : cases) {
        ExpectSameAsExpat(item);
    }
}

// The table read from xml (or the deflated bytes given) while it is inflated on a thread of its
// own, or why it was refused; followed says whether the scanner read it as it came in.
std::string ReadInflatingAndDump(const std::string& xml, bool& followed, const std::string& damagedStream = "") {
    // The deflated bytes and CRC come from xml; the part is told xml's size and CRC even when
    // damagedStream replaces the bytes, so damaged bytes are checked against what the archive
    // records.
    host::Deflated deflated = host::Deflate(xml, host::DeflateChoice{host::DeflateChoice::Engine::Libdeflate, 1, 1});
    host::InflatingPart source(damagedStream.empty() ? deflated.bytes : damagedStream, xml.size(), deflated.crc,
                               "book.ods", "the part \"content.xml\"");
    // The scanning counter is shared by every read, so only its change during this one read shows
    // whether the scanner followed the inflation.
    uint64_t before = host::ods::ContentCounts().scannedInflating;
    std::string out;
    try {
        // Constructing the part reads it; a refusal arrives as an exception and is turned into
        // refusal text, so that it compares with ReadAndDump's output for the same part.
        host::ods::ContentPart part(source);
        out = "read\n" + host::ods::DumpParsed(part);
    } catch (const std::exception& refusal) {
        out = std::string("refused: ") + refusal.what();
    }
    followed = host::ods::ContentCounts().scannedInflating != before;
    return out;
}

// Read as it is inflated, a part gives the table it gives when read whole, wherever the scanner
// catches up with the inflating; what the scanner declines there is read whole.
TEST(ContentScanner, ReadsLargePartsAsTheyAreInflatedAsWhole) {
    const std::string row = "<table:table-row><table:table-cell office:value-type=\"float\" office:value=\"2\"/>";
    const std::string large = LargeContent("");
    // middle is the start of the first row at or after the halfway point, so inserting or cutting
    // there keeps whole tags on both sides.
    const size_t middle = large.find("<table:table-row", large.size() / 2);
    auto withAt = [&](size_t at, const std::string& markup) { return large.substr(0, at) + markup + large.substr(at); };
    struct FollowedCase {
        const char* name;
        std::string xml;
        bool followed;  // read as it came in
    };
    // A comment anywhere, even one holding a row tag, turns following off while the table still
    // matches the whole read. The near-start comment goes at the first row found from byte 65536
    // (1 << 16), and "many steps" uses a 16 MB part.
    std::vector<FollowedCase> cases = {
        {"rows of numbers and texts", large, true},
        {"many steps", LargeContent("", size_t{16} << 20), true},
        {"a comment near the start", withAt(large.find("<table:table-row", 1 << 16), "<!-- c -->"), false},
        {"a comment between rows", withAt(middle, "<!-- <table:table-row> -->"), false},
        {"a cell left open near the end", LargeContent(row + "</table:table-cell>"), false},
        {"a number that is none near the end",
         LargeContent("<table:table-row><table:table-cell office:value-type=\"float\" office:value=\"x\"/>"
                      "</table:table-row>"),
         false},
        {"values past the sheet's last row",
         LargeContent("<table:table-row table:number-rows-repeated=\"1048576\"><table:table-cell/></table:table-row>" +
                      row + "</table:table-row>"),
         false},
        {"a namespace declared on the first table",
         [&] {
             std::string xml = large;
             // "<table:table " is 13 characters, so the declaration becomes the first attribute of
             // the first table.
             return xml.replace(xml.find("<table:table ") + 13, 0, "xmlns:t=\"" + kTable + "\" ");
         }(),
         false},
        {"cut short", large.substr(0, middle), false},
    };
    for (const FollowedCase& item : cases) {
        SCOPED_TRACE(item.name);
        bool followed = false;
        // The whole read uses the scanner mode, so a part declined while inflating must still come
        // out exactly as that mode gives it when read whole.
        std::string inflating = ReadInflatingAndDump(item.xml, followed);
        std::string whole = ReadAndDump(item.xml, ContentReading::Scanner);
        EXPECT_EQ(FirstDifference(inflating, whole), "");
        EXPECT_EQ(followed, item.followed);
    }
    // A stream that does not inflate to the part is refused as the archive reading refuses it.
    host::Deflated deflated = host::Deflate(large, host::DeflateChoice{host::DeflateChoice::Engine::Libdeflate, 1, 1});
    // Keeping three quarters of the deflated bytes leaves a stream that ends early, while the size
    // and CRC still describe all of large.
    std::string damaged = deflated.bytes;
    damaged.resize(damaged.size() * 3 / 4);
    bool followed = true;
    // followed starts true, so the final check shows that this read cleared it.
    std::string refused = ReadInflatingAndDump(large, followed, damaged);
    EXPECT_NE(refused.find("the part \"content.xml\" does not decompress to what the archive records"),
              std::string::npos)
        << refused;
    EXPECT_FALSE(followed);
}

}  // namespace
