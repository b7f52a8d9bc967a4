// Large sheets are read in two halves and written in pieces on two threads; what is read and
// written must not depend on that.
#include <gtest/gtest.h>

#include "host/file_host/file_host.h"
#include "host/xlsx/worksheet_part.h"
#include "host/xlsx/xlsx_book_writer.h"
#include "support/temp_folder.h"
#include "support/test_files.h"

namespace {

enum class Shape {
    Numbered,    // every row past the first few has its number: the halves are read apart
    Unnumbered,  // half the rows have no number: they count from the row before, so one piece
    Cdata,       // row markup inside a CDATA section at the middle: the cut fails, so one piece
};

// About 10 MB of rows: numbers, inline strings, a shared formula whose master is in the first
// half, errors.
std::string LargeSheet(int rows, Shape shape) {
    std::string data;
    for (int row = 1; row <= rows; ++row) {
        std::string r = std::to_string(row);
        bool numbered = shape == Shape::Unnumbered ? row % 2 == 1 || row == 2 : row > 10 || row % 2 == 1;
        data += numbered ? "<row r=\"" + r + "\">" : "<row>";
        data += "<c r=\"A" + r + "\"><v>" + r + ".5</v></c>";
        std::string text = "s" + r;
        if (shape == Shape::Cdata && row == rows / 2) {
            std::string inside;
            while (inside.size() < (size_t{3} << 20)) {
                inside += "<row r=\"1\"><c><v>1</v></c></row>";
            }
            text = "<![CDATA[" + inside + "]]>";
        }
        data += "<c r=\"B" + r + "\" t=\"inlineStr\"><is><t>" + text + "</t></is></c>";
        data +=
            row == 1
                ? "<c r=\"C1\"><f t=\"shared\" ref=\"C1:C" + std::to_string(rows) + "\" si=\"0\">A1*2</f><v>3</v></c>"
                : "<c r=\"C" + r + "\"><f t=\"shared\" si=\"0\"/><v>" + std::to_string(row * 2 + 1) + "</v></c>";
        if (row % 1000 == 0) {
            data += "<c r=\"D" + r + "\" t=\"e\"><v>#N/A</v></c>";
        }
        data += "</row>";
    }
    return data;
}

TEST(XlsxLargeSheet, ReadsTheSameInTwoHalves) {
    const int rows = 90000;
    for (Shape shape : {Shape::Numbered, Shape::Unnumbered, Shape::Cdata}) {
        SCOPED_TRACE(static_cast<int>(shape));
        testing_support::TempFolder folder;
        xlsx_test::RawBook book;
        book.sheets = {{"Big", LargeSheet(rows, shape), ""}};
        ASSERT_GT(book.sheets[0].sheetData.size(), size_t{9} << 20);
        std::string path = folder / "big.xlsx";
        testing_support::WriteZip(path, xlsx_test::BookParts(book));
        host::FileHost hostClass;
        auto app = hostClass.CreateObject();
        auto sheet = app->Workbooks().Open(path)->Worksheets()[0];
        EXPECT_EQ(sheet->UsedRange().Address(), "A1:D" + std::to_string(rows));
        size_t cells = 0;
        int lastRow = 0;
        sheet->ForEachPresentCell(*sheet->UsedRect(), [&](host::Cell& cell) {
            ++cells;
            EXPECT_GE(cell.Row(), lastRow);
            lastRow = cell.Row();
        });
        EXPECT_EQ(cells, size_t{rows} * 3 + rows / 1000);
        for (int row : {1, 2, rows / 2 - 1, rows / 2, rows / 2 + 1, rows / 2 + 2, rows - 1, rows}) {
            SCOPED_TRACE(row);
            EXPECT_EQ(sheet->Cells(row, 1).Stored().number, row + 0.5);
            if (shape != Shape::Cdata || row != rows / 2) {
                EXPECT_EQ(sheet->Cells(row, 2).Text(), "s" + std::to_string(row));
            }
            EXPECT_TRUE(sheet->Cells(row, 3).Stored().formula);
            EXPECT_EQ(sheet->Cells(row, 3).Stored().number, row * 2 + 1);
        }
        EXPECT_EQ(sheet->Cells(rows, 4).Text(), "#N/A");
        // The master goes; the group moves on to its next cell, in the other half.
        sheet->Cells(1, 3).SetValue(0);
        app->Workbooks().Item(1)->Save();
        app->Quit();
        std::string xml;
        for (const auto& entry : testing_support::ReadZip(path)) {
            if (entry.name == "xl/worksheets/sheet1.xml") {
                xml = entry.data;
            }
        }
        EXPECT_NE(xml.find("<c r=\"C2\"><f t=\"shared\" ref=\"C2:C" + std::to_string(rows) + "\" si=\"0\">A2*2</f>"),
                  std::string::npos);
    }
}

// Changed cells, a moved shared formula and new cells before old ones, after them and in new
// rows, spliced in one piece and in up to six: the pieces join into the same sheet wherever they
// are cut, also where a new cell goes right before the cell a piece starts with.
TEST(XlsxLargeSheet, WritesTheSameInPieces) {
    const int rows = 600;
    std::string data;
    for (int row = 1; row <= rows; ++row) {
        std::string r = std::to_string(row);
        data += "<row r=\"" + r + "\"><c r=\"B" + r + "\"><v>" + r + "</v></c>";
        data += row == 1 ? "<c r=\"C1\"><f t=\"shared\" ref=\"C1:C" + std::to_string(rows) +
                               "\" si=\"0\">B1*2</f><v>2</v></c>"
                         : "<c r=\"C" + r + "\"><f t=\"shared\" si=\"0\"/><v>" + std::to_string(row * 2) + "</v></c>";
        data += "</row>";
    }
    std::string xml = "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>" +
                      data + "<row r=\"700\"/></sheetData></worksheet>";
    host::xlsx::WorksheetPart part(xml, {0, 1, false});
    auto cell = [&](int row, int column) { return *part.Find(row, column); };
    part.SetNumber(cell(1, 3), 7);  // the shared formula's master
    for (int row = 1; row <= rows; ++row) {
        if (row % 3 == 0) {
            part.SetNumber(cell(row, 2), row * 2.54);
        }
        part.AddNumber(row, row % 2 == 0 ? 1 : 4, row);  // before the row's first cell, or after its last
    }
    part.AddNumber(650, 1, 1);   // a new row
    part.AddNumber(700, 2, 2);   // into a row written as <row r="700"/>
    part.AddNumber(1000, 1, 3);  // past every row
    std::string whole = part.Serialize();
    for (size_t count = 2; count <= 6; ++count) {
        std::vector<double> cuts;
        for (size_t i = 1; i < count; ++i) {
            cuts.push_back(static_cast<double>(i) / static_cast<double>(count));
        }
        std::vector<std::string> pieces = part.Serialize(cuts);
        EXPECT_EQ(pieces.size(), count);
        std::string joined;
        for (const std::string& piece : pieces) {
            joined += piece;
        }
        EXPECT_TRUE(joined == whole) << count << " pieces";
    }
    EXPECT_NE(whole.find("<c r=\"A2\"><v>2</v></c><c r=\"B2\">"), std::string::npos);
}

}  // namespace
