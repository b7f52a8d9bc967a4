// A large content.xml is read in two halves side by side and written in pieces; what is read and
// written must not depend on that. Each shape is compared with the same rows wrapped in a group of
// rows, which no cut can split, so that it is read in one piece.
#include <gtest/gtest.h>

#include <sstream>

#include "host/ods/content_part.h"
#include "host/ods/ods_book_writer.h"
#include "host/text/number_text.h"

namespace {

using host::ods::ContentPart;
using host::ods::Position;

enum class Shape {
    Plain,               // the cut falls in the first table's rows: read in halves
    CutInSecondTable,    // a small table first: the tail goes on the second
    CommentAtTheMiddle,  // row markup inside a comment at the middle: the head fails, one piece
    PastTheSheet,        // the rows after the cut run past the sheet's last row: one piece
    NullDateLater,       // a null date between the tables, after the first row: one piece
};

std::string BigRows(int rows, Shape shape) {
    std::string out;
    for (int row = 1; row <= rows; ++row) {
        std::string r = std::to_string(row);
        out += "<table:table-row table:style-name=\"ro1\">";
        // A style first seen in the second half, which the tail names anew.
        out += ods_test::FloatCell(row + 0.5, row > rows / 2 ? "ceLate" : "ceEarly");
        out += row % 7 == 0
                   ? "<table:table-cell office:value-type=\"string\"><text:p>s" + r + "</text:p><text:p>" + r +
                         "</text:p></table:table-cell>"
                   : "<table:table-cell office:value-type=\"string\"><text:p>s" + r + "</text:p></table:table-cell>";
        out += "<table:table-cell office:value-type=\"date\" office:date-value=\"2024-01-" +
               std::string(row % 28 < 9 ? "0" : "") + std::to_string(row % 28 + 1) +
               "\"><text:p>d</text:p></table:table-cell>";
        out += row % 10 == 0 ? "<table:table-cell table:formula=\"of:=[.A" + r +
                                   "]*2\" office:value-type=\"float\" office:value=\"" + std::to_string(row * 2 + 1) +
                                   "\"><text:p>x</text:p></table:table-cell>"
                             : "<table:table-cell/>";
        if (row % 5 == 0) {
            out +=
                "<table:table-cell table:number-columns-repeated=\"3\" office:value-type=\"float\" "
                "office:value=\"3\"><text:p>3</text:p></table:table-cell>";
        }
        if (row % 13 == 0) {
            out +=
                "<table:covered-table-cell office:value-type=\"float\" office:value=\"4\"><text:p>4</text:p>"
                "</table:covered-table-cell>";
        }
        if (row == rows * 3 / 4) {
            out +=
                "<table:table-cell table:formula=\"of:=MMULT([.A1:.B2];[.A1:.B2])\" "
                "table:number-matrix-columns-spanned=\"2\" table:number-matrix-rows-spanned=\"2\" "
                "office:value-type=\"float\" office:value=\"6\"><text:p>6</text:p></table:table-cell>";
        }
        out += "</table:table-row>";
        if (row % 100 == 0) {
            out +=
                "<table:table-row table:number-rows-repeated=\"3\"><table:table-cell "
                "table:number-columns-repeated=\"1024\"/></table:table-row>";
        }
        if (shape == Shape::CommentAtTheMiddle && row == rows / 2 - 2) {
            out += "<!--";
            for (int i = 0; i < 20000; ++i) {
                out += "<table:table-row><table:table-cell/></table:table-row>";
            }
            out += "-->";
        }
    }
    out += "<table:table-row table:number-rows-repeated=\"" +
           std::to_string(shape == Shape::PastTheSheet ? 2000000 : 1000) +
           "\"><table:table-cell table:number-columns-repeated=\"1024\"/></table:table-row>";
    return out;
}

// content.xml with the big rows in a group of rows (read in one piece) or not.
std::string Content(Shape shape, bool grouped) {
    const int rows = 20000;
    std::string big = BigRows(rows, shape);
    if (grouped) {
        big = "<table:table-row-group>" + big + "</table:table-row-group>";
    }
    const std::string columns =
        "<table:table-column table:number-columns-repeated=\"2\" "
        "table:default-cell-style-name=\"ceColumn\"/><table:table-column "
        "table:number-columns-repeated=\"1022\"/>";
    const std::string small =
        "<table:table table:name=\"Small\">" + columns +
        "<table:table-row><table:table-cell table:style-name=\"ceSmall\" office:value-type=\"float\" "
        "office:value=\"1\"><text:p>1</text:p></table:table-cell><table:table-cell "
        "office:value-type=\"date\" office:date-value=\"2024-03-01\"><text:p>d</text:p></table:table-cell>"
        "</table:table-row></table:table>";
    const std::string nullDate =
        "<table:calculation-settings><table:null-date table:date-value=\"1904-01-01\"/>"
        "</table:calculation-settings>";
    std::string tables;
    if (shape == Shape::CutInSecondTable || shape == Shape::NullDateLater) {
        tables = small + (shape == Shape::NullDateLater ? nullDate : "") + "<table:table table:name=\"Big\">" +
                 columns + big + "</table:table>";
    } else {
        tables = "<table:table table:name=\"Big\">" + columns + big + "</table:table>" + small;
    }
    return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<office:document-content ") +
           ods_test::kNamespaces +
           " office:version=\"1.3\"><office:automatic-styles/><office:body><office:spreadsheet>" +
           (shape == Shape::NullDateLater ? "" : nullDate) + tables +
           "</office:spreadsheet></office:body></office:document-content>";
}

// The sheet row of the big rows' row: three empty rows follow every hundredth.
int32_t SheetRow(int row) {
    return row + 3 * ((row - 1) / 100);
}

// Everything the part says of its tables and present cells.
std::string Dump(const ContentPart& part) {
    std::ostringstream out;
    out << part.NullDate() << ' ' << part.HasFormulas() << '\n';
    for (size_t t = 0; t < part.TableCount(); ++t) {
        const host::ods::TableEntry& table = part.Table(t);
        out << table.name << ' ' << table.nextRow << ' ' << table.matrices.size() << '\n';
        part.ForEach(t, {1, 1, host::kMaxRows, host::kMaxColumns}, [&](const Position& at) {
            out << at.row << ',' << at.column << ' ' << static_cast<int>(part.TypeOf(t, at)) << ' '
                << host::ShortestText(part.NumberOf(t, at)) << ' ' << part.TextOf(at) << ' '
                << part.StyleName(part.StyleOf(t, at)) << ' ' << part.IsFormula(t, at) << part.IsCovered(at) << '\n';
        });
    }
    return out.str();
}

// Numbers set at the cut and around it, in repeated runs, in rows and past them.
void Change(ContentPart& part) {
    const size_t big = part.Table(0).name == "Big" ? 0 : 1;
    for (int row : {1, 2, 9999, 10000, 10001, 10002, 10100, 19999, 20000}) {
        std::optional<Position> at = part.Find(big, SheetRow(row), 1);
        ASSERT_TRUE(at) << row;
        part.SetNumber(big, *at, row * 2.54);
    }
    for (int row : {5, 10010}) {  // one cell of a run of three
        std::optional<Position> at = part.Find(big, SheetRow(row), 6);
        ASSERT_TRUE(at) << row;
        part.SetNumber(big, *at, 7.5);
    }
    part.AddNumber(big, SheetRow(10003), 30, 1);
    part.AddNumber(big, 1048000, 2, 2);
    part.AddNumber(1 - big, 1, 5, 3);
}

std::string WithoutGroup(std::string xml) {
    for (const std::string tag : {"<table:table-row-group>", "</table:table-row-group>"}) {
        xml.erase(xml.find(tag), tag.size());
    }
    return xml;
}

TEST(OdsLargeContent, ReadsAndWritesTheSameInHalvesAndPieces) {
    auto render = [](size_t, const Position&, double value) { return host::ShortestText(value); };
    for (Shape shape : {Shape::Plain, Shape::CutInSecondTable, Shape::CommentAtTheMiddle, Shape::PastTheSheet,
                        Shape::NullDateLater}) {
        SCOPED_TRACE(static_cast<int>(shape));
        std::string xml = Content(shape, false);
        ASSERT_GT(xml.size(), size_t{5} << 20);
        ContentPart part(xml);
        ContentPart whole(Content(shape, true));
        std::string dump = Dump(part);
        EXPECT_TRUE(dump == Dump(whole)) << dump.substr(0, 2000);
        const std::string row = std::to_string(SheetRow(10001)) + ",";
        EXPECT_NE(dump.find(row + "1 1 10001.5  ceLate 00\n" + row + "2 7 0 s10001 ceColumn 00\n"), std::string::npos);

        Change(part);
        Change(whole);
        std::string written = part.Serialize(render);
        EXPECT_TRUE(written == WithoutGroup(whole.Serialize(render)));
        EXPECT_NE(written.find("office:value=\"" + host::ShortestText(10001 * 2.54) + "\""), std::string::npos);
        for (size_t count : {2, 3, 5, 8}) {
            ContentPart::Pieces pieces = part.Serialize(render, count);
            EXPECT_EQ(pieces.Count(), count);
            std::string joined;
            for (size_t i = 0; i < pieces.Count(); ++i) {
                joined += pieces.Write(i);
            }
            EXPECT_TRUE(joined == written) << count << " pieces";
        }
    }
}

}  // namespace
