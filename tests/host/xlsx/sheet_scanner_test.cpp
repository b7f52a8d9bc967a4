// The sheet scanner against expat: for every construct, the same table or the same refusal, and
// the scanner reads what real writers write while leaving everything else to expat.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/containers/zip/deflate.h"
#include "host/containers/zip/inflating_part.h"
#include "host/xlsx/worksheet_reading.h"
#include "support/first_difference.h"

namespace {

using host::xlsx::ReadAndDump;
using host::xlsx::SheetReading;
using testing_support::FirstDifference;

constexpr const char* kMain = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";

std::string Sheet(const std::string& sheetData,
                  const std::string& root = "<worksheet xmlns=\"" + std::string(kMain) + "\">") {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + root + "<sheetData>" + sheetData + "</sheetData>" +
           "</worksheet>";
}

std::string Cell(const std::string& markup) {
    return Sheet("<row r=\"1\">" + markup + "</row>");
}

struct Case {
    const char* name;
    std::string xml;
    bool scanned;  // whether the scanner reads it itself
    bool refused;  // whether the part is refused (by both)
};

void ExpectSameAsExpat(const Case& item) {
    SCOPED_TRACE(item.name);
    host::xlsx::WorksheetPart::Context context{4, 4, false};
    bool scanned = false;
    std::string scanner = ReadAndDump(item.xml, context, SheetReading::Scanner, &scanned);
    std::string expat = ReadAndDump(item.xml, context, SheetReading::Expat);
    EXPECT_EQ(FirstDifference(scanner, expat), "");
    EXPECT_EQ(scanned, item.scanned);
    EXPECT_EQ(scanner.rfind("refused", 0) == 0, item.refused) << scanner;
}

TEST(SheetScanner, ReadsWhatWritersWriteAsExpatDoes) {
    const std::string x = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
    std::vector<Case> cases = {
        {"numbers, styles and types",
         Cell("<c r=\"A1\" s=\"1\"><v>1.5</v></c><c r=\"B1\" t=\"s\"><v>3</v></c>"
              "<c r=\"C1\" t=\"b\"><v>1</v></c><c r=\"D1\" t=\"e\"><v>#DIV/0!</v></c>"),
         true, false},
        {"a prefix bound on the root",
         "<x:worksheet xmlns:x=\"" + x +
             "\"><x:sheetData><x:row r=\"1\"><x:c r=\"A1\"><x:v>2</x:v></x:c></x:row>"
             "</x:sheetData></x:worksheet>",
         true, false},
        {"a prefix bound on sheetData",
         "<worksheet xmlns=\"" + x + "\"><y:sheetData xmlns:y=\"" + x +
             "\"><y:row><y:c><y:v>2</y:v></y:c></y:row></y:sheetData></worksheet>",
         true, false},
        {"cells of two prefixes of one namespace",
         "<worksheet xmlns=\"" + x + "\" xmlns:y=\"" + x +
             "\"><sheetData><row><c><v>1</v></c><y:c t=\"n\"><y:v>2</y:v></y:c></row></sheetData></worksheet>",
         true, false},
        {"the strict namespace",
         "<worksheet xmlns=\"http://purl.oclc.org/ooxml/spreadsheetml/main\"><sheetData><row><c><v>1</v></c>"
         "</row></sheetData></worksheet>",
         true, false},
        {"single quotes, attributes in any order, white space in tags",
         Sheet("<row\n r = '2'\ts='1'  customFormat=\"1\" ><c t='n'\r\n s = \"2\" r='B2' ><v >4</v ></c ></row >"),
         true, false},
        {"elements written empty", Sheet("<row r=\"1\"/><row r=\"2\"><c r=\"A2\"/><c r=\"B2\"><v/></c></row>"), true,
         false},
        {"entities and character references in text",
         Cell("<c t=\"inlineStr\"><is><t>&lt;&gt;&amp;&quot;&apos; &#65;&#x42;&#xe9;&#x1F600;&#13;&#0065;</t></is>"
              "</c>"),
         true, false},
        {"line ends in text", Cell("<c t=\"inlineStr\"><is><t>a\r\nb\rc\nd</t></is></c>"), true, false},
        {"references and white space in attribute values",
         Cell("<c r=\"&#65;1\" ph=\"a&#9;b\r\nc\td&amp;&#10;\" t='s&#x74;r'><v>x'\"y</v></c>"), true, false},
        {"UTF-8 text", Cell("<c t=\"str\"><v>\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80</v></c>"), true, false},
        {"rich text and phonetic runs",
         Cell("<c t=\"inlineStr\"><is><r><rPr><b/><sz val=\"11\"/></rPr><t xml:space=\"preserve\"> a </t></r>"
              "<r><t>b</t></r><rPh sb=\"0\" eb=\"1\"><t>k</t></rPh><phoneticPr fontId=\"1\"/></is></c>"),
         true, false},
        {"formulas: plain, shared and array",
         Sheet("<row r=\"1\"><c r=\"A1\"><f>1+1</f><v>2</v></c><c r=\"B1\"><f t=\"shared\" ref=\"B1:B2\" si=\"0\">A1"
               "</f><v>2</v></c></row><row r=\"2\"><c r=\"B2\"><f t=\"shared\" si=\"0\"/><v>2</v></c>"
               "<c r=\"C2\"><f t=\"array\" ref=\"C2:C3\">A1:A2</f><v>2</v></c></row>"),
         true, false},
        {"prefixed attributes bound on the root",
         Sheet("<row r=\"1\" x14ac:dyDescent=\"0.25\"><c r=\"A1\" x14ac:q=\"1\"><v>1</v></c></row>",
               "<worksheet xmlns=\"" + x +
                   "\" xmlns:x14ac=\"http://schemas.microsoft.com/office/spreadsheetml/2009/9/ac\">"),
         true, false},
        {"elements the table ignores", Cell("<c><v>1</v><extLst><ext uri=\"u\"><q/></ext></extLst></c>"), true, false},
        {"cells out of order", Sheet("<row r=\"2\"><c r=\"B2\"><v>1</v></c><c r=\"A2\"><v>2</v></c></row>"), true,
         false},
        {"columns before and after sheetData",
         "<worksheet xmlns=\"" + x +
             "\"><cols><col min=\"1\" max=\"1\" style=\"1\"/></cols><sheetData><row><c><v>1"
             "</v></c></row></sheetData><cols><col min=\"2\" max=\"2\" style=\"2\"/></cols>"
             "</worksheet>",
         true, false},
        {"empty sheetData with an end tag", Sheet(""), true, false},
    };
    for (const Case& item : cases) {
        ExpectSameAsExpat(item);
    }
}

TEST(SheetScanner, LeavesEverythingElseToExpat) {
    const std::string x = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
    std::vector<Case> cases = {
        {"a document type declaration", "<!DOCTYPE worksheet>" + Sheet("<row><c><v>1</v></c></row>"), false, true},
        {"an internal subset", "<!DOCTYPE worksheet [<!ENTITY e \"5\">]>" + Sheet("<row><c><v>&e;</v></c></row>"),
         false, true},
        {"an entity reference other than the five", Cell("<c t=\"str\"><v>&nbsp;</v></c>"), false, true},
        {"an entity reference in an attribute", Cell("<c r=\"&x;\"><v>1</v></c>"), false, true},
        {"CDATA", Cell("<c t=\"inlineStr\"><is><t><![CDATA[<b>]]></t></is></c>"), false, false},
        {"a comment inside sheetData", Sheet("<!-- rows --><row><c><v>1</v></c></row>"), false, false},
        {"a processing instruction inside a row", Cell("<?pi x?><c><v>1</v></c>"), false, false},
        {"a namespace declared on a cell", Cell("<y:c xmlns:y=\"" + x + "\"><y:v>1</y:v></y:c>"), false, false},
        {"an unbound element prefix", Cell("<y:c><v>1</v></y:c>"), false, true},
        {"an unbound attribute prefix", Cell("<c y:a=\"1\"><v>1</v></c>"), false, true},
        {"an attribute written twice", Cell("<c r=\"A1\" r=\"B1\"><v>1</v></c>"), false, true},
        {"one attribute under two prefixes of one namespace",
         Sheet("<row><c a:q=\"1\" b:q=\"2\"><v>1</v></c></row>",
               "<worksheet xmlns=\"" + x + "\" xmlns:a=\"urn:q\" xmlns:b=\"urn:q\">"),
         false, true},
        {"no white space between attributes", Cell("<c r=\"A1\"s=\"1\"><v>1</v></c>"), false, true},
        {"an unquoted attribute", Cell("<c r=A1><v>1</v></c>"), false, true},
        {"\"<\" in an attribute value", Cell("<c r=\"<\"><v>1</v></c>"), false, true},
        {"an end tag that does not match", Cell("<c><v>1</c></v>"), false, true},
        {"an element left open", Sheet("<row><c><v>1</v></row>"), false, true},
        {"a bare \"&\"", Cell("<c t=\"str\"><v>a & b</v></c>"), false, true},
        {"\"]]>\" in text", Cell("<c t=\"str\"><v>a]]>b</v></c>"), false, true},
        {"a control character", Cell("<c t=\"str\"><v>a\x01</v></c>"), false, true},
        {"a character reference with a capital X", Cell("<c t=\"str\"><v>&#X43;</v></c>"), false, true},
        {"a reference to a control character", Cell("<c t=\"str\"><v>&#1;</v></c>"), false, true},
        {"a reference to a surrogate", Cell("<c t=\"str\"><v>&#xD800;</v></c>"), false, true},
        {"invalid UTF-8", Cell("<c t=\"str\"><v>\xc3\x28</v></c>"), false, true},
        {"an encoded surrogate", Cell("<c t=\"str\"><v>\xed\xa0\x80</v></c>"), false, true},
        {"U+FFFE", Cell("<c t=\"str\"><v>\xef\xbf\xbe</v></c>"), false, true},
        {"a name with a character outside ASCII", Cell("<c r=\"A1\" \xc3\xa9=\"1\"><v>1</v></c>"), false, false},
        {"sheetData written empty", "<worksheet xmlns=\"" + x + "\"><sheetData/></worksheet>", false, false},
        {"no sheetData end tag", "<worksheet xmlns=\"" + x + "\"><sheetData><row/>", false, true},
        {"two sheetData elements",
         "<worksheet xmlns=\"" + x +
             "\"><sheetData><row r=\"1\"/></sheetData><sheetData><row r=\"2\"/></sheetData>"
             "</worksheet>",
         false, false},
        {"a sheetData end tag in a comment", Sheet("<row><c><v>1</v></c></row><!-- </sheetData> -->"), false, false},
        {"markup after the root", Sheet("<row/>") + "<x/>", false, true},
        {"a damaged cell", Cell("<c><v>one</v></c>"), false, true},
        {"a style the workbook does not have", Cell("<c s=\"9\"><v>1</v></c>"), false, true},
        {"a cell twice", Sheet("<row r=\"1\"><c r=\"A1\"/></row><row r=\"1\"><c r=\"A1\"/></row>"), true, true},
    };
    for (const Case& item : cases) {
        ExpectSameAsExpat(item);
    }
}

// Most cells the scanner reads in one go (c with r, s and t, holding one v of plain text); every
// other way of writing a cell goes tag by tag. Either way the table is expat's.
TEST(SheetScanner, ReadsPlainCellsInOneGoAsExpatDoes) {
    const std::string x = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
    const std::string prefixed = "<worksheet xmlns=\"" + x + "\" xmlns:x=\"" + x + "\" xmlns:o=\"urn:other\">";
    struct PlainCase {
        const char* name;
        std::string xml;
        bool plain;    // whether the cells went in one go
        bool refused;  // by both readers
    };
    std::vector<PlainCase> cases = {
        {"r, s and t", Cell("<c r=\"A1\" s=\"1\" t=\"n\"><v>1.5</v></c>"), true, false},
        {"t, s and r", Cell("<c t=\"n\" s=\"1\" r=\"B1\"><v>-2E3</v></c>"), true, false},
        {"written empty", Cell("<c r=\"A1\" s=\"2\"/>"), true, false},
        {"with an end tag and no value", Cell("<c r=\"A1\"></c>"), true, false},
        {"an empty value", Cell("<c r=\"A1\"><v></v></c>"), true, false},
        {"single quotes and white space between attributes",
         Cell("<c\tr='A1'\r\n s='1'  ><v>2</v></c><c r=\"B1\" /><c r=\"C1\"\n/>"), true, false},
        {"white space and a line feed in the value", Cell("<c r=\"A1\"><v> 3\n</v></c>"), true, false},
        {"shared strings, texts and booleans",
         Cell("<c t=\"s\"><v>3</v></c><c t=\"str\"><v>a b</v></c><c t=\"b\"><v>1</v></c><c t=\"e\"><v>#N/A</v></c>"),
         true, false},
        {"columns counted on without r", Cell("<c r=\"C1\"><v>1</v></c><c><v>2</v></c><c/>"), true, false},
        {"a prefix bound to the main namespace",
         Sheet("<x:row r=\"1\"><x:c r=\"A1\"><x:v>1</x:v></x:c></x:row>", prefixed), true, false},
        {"cells under two prefixes",
         Sheet("<row><c><v>1</v></c><x:c><x:v>2</x:v></x:c><c><v>3</v></c></row>", prefixed), true, false},
        {"a value written empty", Cell("<c r=\"A1\"><v/></c>"), false, false},
        {"a value under another prefix", Sheet("<row><c><x:v>1</x:v></c></row>", prefixed), false, false},
        {"another attribute", Cell("<c r=\"A1\" cm=\"1\"><v>1</v></c><c r=\"B1\" ph=\"1\"><v>1</v></c>"), false, false},
        {"a prefixed attribute", Sheet("<row><c x:r=\"A1\"><v>1</v></c></row>", prefixed), false, false},
        {"a reference in the value", Cell("<c t=\"str\"><v>a&amp;b</v></c>"), false, false},
        {"a reference in an attribute", Cell("<c r=\"A&#49;\"><v>1</v></c>"), false, false},
        {"a tab in an attribute", Cell("<c s=\"\t1\"><v>1</v></c>"), false, false},
        {"a carriage return in the value", Cell("<c t=\"str\"><v>a\r\nb</v></c>"), false, false},
        {"text outside the value", Cell("<c r=\"A1\"><v>1</v> </c>"), false, false},
        {"white space in an end tag", Cell("<c r=\"A1\"><v>1</v ></c >"), false, false},
        {"a formula", Cell("<c r=\"A1\"><f>1+1</f><v>2</v></c>"), false, false},
        {"an inline string", Cell("<c t=\"inlineStr\"><is><t>a</t></is></c>"), false, false},
        {"text outside ASCII", Cell("<c t=\"str\"><v>\xc3\xa9</v></c>"), false, false},
        {"a c of another namespace", Sheet("<row><o:c><o:v>1</o:v></o:c><c><v>2</v></c></row>", prefixed), true, false},
        {"a cell outside a row", Sheet("<o:q><c><v>1</v></c></o:q>", prefixed), false, false},
        {"a cell inside a cell", Cell("<c r=\"A1\"><c><v>1</v></c></c>"), false, false},
        {"a cell at a place no sheet has", Cell("<c r=\"A1048577\"><v>1</v></c>"), true, true},
        {"an unknown type", Cell("<c t=\"q\"><v>1</v></c>"), true, true},
        {"a value that is not a number", Cell("<c r=\"A1\"><v>1,5</v></c>"), true, true},
        {"an attribute twice", Cell("<c s=\"1\" s=\"1\"><v>1</v></c>"), false, true},
        {"no white space between attributes", Cell("<c r=\"A1\"s=\"1\"/>"), false, true},
        {"cut short in the value", Sheet("<row><c><v>1</row>"), false, true},
    };
    for (const PlainCase& item : cases) {
        SCOPED_TRACE(item.name);
        host::xlsx::WorksheetPart::Context context{4, 4, false};
        uint64_t before = host::xlsx::ReadingCounts().plainCells;
        std::string scanner = ReadAndDump(item.xml, context, SheetReading::Scanner);
        bool plain = host::xlsx::ReadingCounts().plainCells != before;
        std::string expat = ReadAndDump(item.xml, context, SheetReading::Expat);
        EXPECT_EQ(FirstDifference(scanner, expat), "");
        EXPECT_EQ(plain, item.plain);
        EXPECT_EQ(scanner.rfind("refused", 0) == 0, item.refused) << scanner;
    }
}

// Sheets large enough to be read in two halves side by side, cut near the middle.
std::string LargeSheet(const std::string& firstCell, bool numberedRows, size_t size = size_t{5} << 19) {
    std::string rows;
    for (int row = 1; rows.size() < size; ++row) {
        std::string r = numberedRows || row == 1 ? " r=\"" + std::to_string(row) + "\"" : "";
        rows += "<row" + r + "><c r=\"A" + std::to_string(row) + "\"><v>" + std::to_string(row * 7) + "</v></c>" +
                "<c t=\"inlineStr\"><is><t>&lt;" + std::to_string(row) + "</t></is></c>" +
                (row % 1000 == 1
                     ? "<c r=\"D" + std::to_string(row) + "\"><f t=\"shared\" ref=\"D" + std::to_string(row) + ":D" +
                           std::to_string(row + 5) + "\" si=\"" + std::to_string(row / 1000) + "\">A1</f><v>1</v></c>"
                     : "") +
                "</row>";
    }
    return Sheet(firstCell + rows, "<worksheet xmlns=\"" + std::string(kMain) + "\" xmlns:x=\"" + kMain + "\">");
}

TEST(SheetScanner, ReadsLargeSheetsInHalvesAsExpatDoes) {
    std::vector<Case> cases = {
        {"rows numbered", LargeSheet("", true), true, false},
        {"rows after the first unnumbered", LargeSheet("", false), true, false},
        {"the first cell under another prefix", LargeSheet("<x:row r=\"1\"><x:c r=\"Z1\"/></x:row>", true), true,
         false},
    };
    for (const Case& item : cases) {
        ExpectSameAsExpat(item);
    }
}

// The table read from xml while it is inflated on a thread of its own, or why it was refused;
// followed says whether the scanner read it as it came in.
std::string ReadInflatingAndDump(const std::string& xml, bool& followed) {
    host::Deflated deflated = host::Deflate(xml, host::DeflateChoice{host::DeflateChoice::Engine::Libdeflate, 1, 1});
    host::InflatingPart source(deflated.bytes, xml.size(), deflated.crc, "book.xlsx", "the sheet");
    uint64_t before = host::xlsx::ReadingCounts().scannedInflating;
    std::string out;
    try {
        host::xlsx::WorksheetPart part(source, host::xlsx::WorksheetPart::Context{4, 4, false});
        out = "read\n" + host::xlsx::DumpParsed(part);
    } catch (const std::exception& refusal) {
        out = std::string("refused: ") + refusal.what();
    }
    followed = host::xlsx::ReadingCounts().scannedInflating != before;
    return out;
}

// Read as it is inflated, a sheet gives the table it gives when read whole, wherever the scanner
// catches up with the inflating; what the scanner declines there is read whole.
TEST(SheetScanner, ReadsLargeSheetsAsTheyAreInflatedAsWhole) {
    std::string rows = LargeSheet("", true);
    rows = rows.substr(0, rows.rfind("</sheetData>"));
    size_t middle = rows.find("<row", rows.size() / 2);
    auto withAt = [&](size_t at, const std::string& markup) {
        return rows.substr(0, at) + markup + rows.substr(at) + "</sheetData></worksheet>";
    };
    struct FollowedCase {
        const char* name;
        std::string xml;
        bool followed;  // read as it came in
    };
    std::vector<FollowedCase> cases = {
        {"rows numbered", LargeSheet("", true), true},
        {"many steps", LargeSheet("", true, size_t{12} << 20), true},
        {"rows after the first unnumbered", LargeSheet("", false, size_t{6} << 20), true},
        {"the first cell under another prefix", LargeSheet("<x:row r=\"1\"><x:c r=\"Z1\"/></x:row>", true), true},
        {"a comment between rows", withAt(middle, "<!-- <row r=\"1\"> -->"), false},
        {"a damaged cell near the end", withAt(rows.rfind("<row"), "<row><c><v>one</v></c></row>"), false},
        {"a sheetData end tag early", withAt(middle, "</sheetData><sheetData>"), false},
        {"a sheetData end tag in a comment after it", rows + "</sheetData><!-- </sheetData> --></worksheet>", false},
        {"cut short", rows, false},
    };
    for (const FollowedCase& item : cases) {
        SCOPED_TRACE(item.name);
        bool followed = false;
        std::string inflating = ReadInflatingAndDump(item.xml, followed);
        std::string whole =
            ReadAndDump(item.xml, host::xlsx::WorksheetPart::Context{4, 4, false}, SheetReading::Scanner);
        EXPECT_EQ(FirstDifference(inflating, whole), "");
        EXPECT_EQ(followed, item.followed);
    }
}

}  // namespace
