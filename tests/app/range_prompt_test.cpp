/*
 * Tests RangePromptDialog, where the user highlights a block of cells in an open workbook. It
 * shows one tab per worksheet and a grid whose model spans the sheet's full row and column count
 * and shows each cell's displayed text. ChosenRange and the Ok button stay empty and disabled
 * until a block is highlighted, by a call or by a mouse drag. QtPrompts::HighlightRange runs the
 * dialog modally and returns the range only on Ok. The hand-written CountingSheet classes check
 * that painting asks only for visible cells.
 */
#include "app/range_prompt.h"

#include <gtest/gtest.h>

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QTabBar>
#include <QTableView>
#include <QTest>

#include "app/qt_prompts.h"
#include "host/file_host/file_host.h"
#include "host/memory/memory_host.h"
#include "when_modal.h"

namespace {

using namespace host::memory;
using app::RangePromptDialog;

// The book has sheet One with 10 in A1, and sheet Two with 2.5 at B2 shown with two decimals and a
// text in A3. Set takes a 1-based row and column, while the grid model counts from 0.
class RangePromptTest : public ::testing::Test {
protected:
    MemoryHost host;
    std::shared_ptr<host::Application> instance;

    void SetUp() override {
        MemoryBook book;
        book.Sheet("One").Set(1, 1, MemoryCell::Number(10));
        book.Sheet("Two").Set(2, 2, MemoryCell::Number(2.5, FixedDecimals(2))).Set(3, 1, MemoryCell::Text("label"));
        // The index is zero-based, so 1 makes Two the active sheet and the dialog's starting tab.
        book.activeSheet = 1;
        host.Store().Put("/books/lengths.xlsx", book);
        instance = host.CreateObject();
        instance->Workbooks().Open("/books/lengths.xlsx");
    }
};

// The grid has the host's full size whatever the used range. Model (1, 1) is B2, showing "2.50"
// from its two-decimal format, and an empty cell shows "". Column header 16383 is "XFD" and row
// header 0 is 1. Changing the tab switches the model to that sheet's cells.
TEST_F(RangePromptTest, ShowsEverySheetAsATabAndOpensOnTheActiveOne) {
    RangePromptDialog dialog(*instance, "Highlight a block of cells with mouse", "Quorvane");
    ASSERT_EQ(dialog.Tabs()->count(), 2);
    EXPECT_EQ(dialog.Tabs()->tabText(0), "One");
    EXPECT_EQ(dialog.Tabs()->tabText(1), "Two");
    EXPECT_EQ(dialog.Tabs()->currentIndex(), 1);
    EXPECT_EQ(dialog.findChild<QLabel*>("Prompt")->text(), "Highlight a block of cells with mouse");
    EXPECT_EQ(dialog.windowTitle(), "lengths.xlsx - Quorvane");

    QAbstractItemModel* grid = dialog.Grid()->model();
    EXPECT_EQ(grid->rowCount(), host::kMaxRows);
    EXPECT_EQ(grid->columnCount(), host::kMaxColumns);
    EXPECT_EQ(grid->index(1, 1).data().toString(), "2.50");
    EXPECT_EQ(grid->index(2, 0).data().toString(), "label");
    EXPECT_EQ(grid->index(0, 0).data().toString(), "");
    EXPECT_EQ(grid->headerData(16383, Qt::Horizontal).toString(), "XFD");
    EXPECT_EQ(grid->headerData(0, Qt::Vertical).toInt(), 1);

    dialog.Tabs()->setCurrentIndex(0);
    EXPECT_EQ(dialog.Grid()->model()->index(0, 0).data().toString(), "10");
}

// The block is {first row, first column, last row, last column}, so {2, 2, 40, 4} covers rows 2 to
// 40 and columns B to D, giving "B2:D40". The Address label adds the sheet name and '!'.
TEST_F(RangePromptTest, TheHighlightedBlockIsTheAnswerAndOkWaitsForOne) {
    RangePromptDialog dialog(*instance, "Highlight a block of cells with mouse", "Quorvane");
    QPushButton* ok = dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
    EXPECT_FALSE(dialog.ChosenRange());
    EXPECT_FALSE(ok->isEnabled());

    dialog.Highlight(0, {2, 2, 40, 4});
    ASSERT_TRUE(dialog.ChosenRange());
    EXPECT_EQ(dialog.ChosenRange()->Worksheet()->Name(), "One");
    EXPECT_EQ(dialog.ChosenRange()->Address(), "B2:D40");
    EXPECT_TRUE(ok->isEnabled());
    EXPECT_EQ(dialog.findChild<QLabel*>("Address")->text(), "One!B2:D40");
}

// The drag runs from model (1, 0) to (3, 2), that is from A2 to C4, on the current tab Two.
TEST_F(RangePromptTest, ADragOverTheGridHighlightsTheBlock) {
    RangePromptDialog dialog(*instance, "Highlight a block of cells with mouse", "Quorvane");
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    QTableView* grid = dialog.Grid();
    QModelIndex from = grid->model()->index(1, 0);
    QModelIndex to = grid->model()->index(3, 2);
    QTest::mousePress(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(from).center());
    QTest::mouseMove(grid->viewport(), grid->visualRect(to).center());
    QTest::mouseRelease(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(to).center());
    ASSERT_TRUE(dialog.ChosenRange());
    EXPECT_EQ(dialog.ChosenRange()->Address(), "A2:C4");
    EXPECT_EQ(dialog.ChosenRange()->Worksheet()->Name(), "Two");
}

// Ok returns the range highlighted on tab 1, which is Two. Reject returns nothing even though a
// block was highlighted.
TEST_F(RangePromptTest, ThroughThePromptsOkGivesTheBlockAndCancelNone) {
    app::QtPrompts prompts;
    WhenModalOpens([](QWidget* modal) {
        auto* dialog = dynamic_cast<RangePromptDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        dialog->Highlight(1, {2, 2, 3, 3});
        dialog->accept();
    });
    std::optional<host::Range> chosen = prompts.HighlightRange(*instance, "Highlight a block of cells with mouse");
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->Worksheet()->Name(), "Two");
    EXPECT_EQ(chosen->Address(), "B2:C3");

    WhenModalOpens([](QWidget* modal) {
        auto* dialog = dynamic_cast<RangePromptDialog*>(modal);
        dialog->Highlight(1, {2, 2, 3, 3});
        dialog->reject();
    });
    EXPECT_FALSE(prompts.HighlightRange(*instance, "Highlight a block of cells with mouse"));
}

// A full sheet that counts how many texts are asked of it.
class CountingSheet : public host::Worksheet {
public:
    // Mutable because the const CellText counts each call.
    mutable int reads = 0;
    std::string Name() const override { return "Huge"; }
    // The used area covers every row and column, so nothing limits the reads except what is
    // painted.
    std::optional<host::Rect> UsedRect() const override { return host::Rect{1, 1, host::kMaxRows, host::kMaxColumns}; }
    std::string CellText(int32_t row, int32_t column) const override {
        ++reads;
        // Only diagonal cells have text, so the grid has something to draw.
        return row == column ? std::to_string(row) : "";
    }
    host::StoredValue CellStored(int32_t, int32_t) const override { return {}; }
    void SetCellValue(int32_t, int32_t, double) override {}
    void ForEachPresentCell(const host::Rect&, const std::function<void(host::Cell&)>&) override {}
};

// The single sheet serves both as the whole sheet list and as the active sheet.
class OneSheetBook : public host::Workbook {
public:
    std::shared_ptr<CountingSheet> sheet = std::make_shared<CountingSheet>();
    std::string FullName() const override { return "/huge.xlsx"; }
    std::vector<std::shared_ptr<host::Worksheet>> Worksheets() override { return {sheet}; }
    std::shared_ptr<host::Worksheet> ActiveSheet() override { return sheet; }
    void Save() override {}
    void SaveCopyAs(const std::string&) override {}
};

class OneBookApplication : public host::Application {
public:
    std::shared_ptr<OneSheetBook> book = std::make_shared<OneSheetBook>();

protected:
    // Opening any path yields the same book.
    std::shared_ptr<host::Workbook> OpenWorkbook(const std::string&) override { return book; }
};

// repaint() paints at once, so the count is complete when it is read. One screen must take between
// 1 and 4999 reads. After a jump to row 1000001, column 16001 and another paint, the total must
// stay below twice the first screen plus 5000, so only the new screen was read.
TEST(RangePromptOnAFullSheet, ReadsOnlyTheCellsOnScreen) {
    OneBookApplication app;
    app.Workbooks().Open("/huge.xlsx");
    RangePromptDialog dialog(app, "Highlight a block of cells with mouse", "Quorvane");
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    dialog.Grid()->viewport()->repaint();
    int shown = app.book->sheet->reads;
    EXPECT_GT(shown, 0);
    EXPECT_LT(shown, 5000);

    dialog.Grid()->scrollTo(dialog.Grid()->model()->index(1000000, 16000));
    dialog.Grid()->viewport()->repaint();
    EXPECT_LT(app.book->sheet->reads, 2 * shown + 5000);
}

}  // namespace

namespace {

// Real binary workbooks (.xlsb, .xls), read by the file host, show in the prompt like any other:
// their worksheets as tabs (hidden ones too, the chart sheet not), their cells' displayed text and
// as many rows and columns as their format holds.
TEST(RangePromptOnABinaryWorkbook, ShowsItsWorksheetsAndCells) {
    struct Case {
        std::string name;
        int rows;
        int columns;
    };
    // The .xlsb file gives 1048576 rows by 16384 columns, and the .xls file 65536 by 256. Both
    // hold three worksheets with Visible first and current, and index (2, 1) is cell B3.
    for (const auto& [name, rows, columns] :
         {Case{"calamine__any_sheets.xlsb", 1048576, 16384}, Case{"calamine__any_sheets.xls", 65536, 256}}) {
        SCOPED_TRACE(name);
        host::FileHost hostClass;
        auto instance = hostClass.CreateObject();
        instance->Workbooks().Open(std::string(QUORVANE_CORPUS_DIR) + "/binary/" + name);
        RangePromptDialog dialog(*instance, "Highlight a block of cells with mouse", "Quorvane");
        ASSERT_EQ(dialog.Tabs()->count(), 3);
        EXPECT_EQ(dialog.Tabs()->tabText(0), "Visible");
        EXPECT_EQ(dialog.Tabs()->tabText(2), "VeryHidden");
        EXPECT_EQ(dialog.Tabs()->currentIndex(), 0);
        EXPECT_EQ(dialog.windowTitle(), QString::fromStdString(name + " - Quorvane"));
        QAbstractItemModel* grid = dialog.Grid()->model();
        EXPECT_EQ(grid->index(0, 0).data().toString(), "1");
        EXPECT_EQ(grid->index(2, 1).data().toString(), "6");
        EXPECT_EQ(grid->rowCount(), rows);
        EXPECT_EQ(grid->columnCount(), columns);
        // Each case quits its own instance before the next host is made.
        instance->Quit();
    }
}

}  // namespace
