// Large sheets are read in two halves on two threads; what is read must not depend on that.
#include <gtest/gtest.h>

#include "host/xlsx/book_writer.h"
#include "host/xlsx/xlsx_host.h"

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
        xlsx_test::TempFolder folder;
        xlsx_test::RawBook book;
        book.sheets = {{"Big", LargeSheet(rows, shape), ""}};
        ASSERT_GT(book.sheets[0].sheetData.size(), size_t{9} << 20);
        std::string path = folder / "big.xlsx";
        xlsx_test::WriteZip(path, xlsx_test::BookParts(book));
        host::xlsx::XlsxHost hostClass;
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
        for (const auto& entry : xlsx_test::ReadZip(path)) {
            if (entry.name == "xl/worksheets/sheet1.xml") {
                xml = entry.data;
            }
        }
        EXPECT_NE(xml.find("<c r=\"C2\"><f t=\"shared\" ref=\"C2:C" + std::to_string(rows) + "\" si=\"0\">A2*2</f>"),
                  std::string::npos);
    }
}

}  // namespace
