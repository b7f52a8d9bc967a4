#include <QDragEnterEvent>
#include <QHeaderView>
#include <QMimeData>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

#include "form1_fixture.h"

namespace {

using Paths = std::vector<std::string>;

class Form1List : public Form1Fixture {
protected:
    void SetUp() override {
        ASSERT_TRUE(Load());
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    }

    void Fill(const Paths& rows) {
        for (const std::string& row : rows) {
            List().Append(row);
        }
    }

    QPoint At(int row) const { return List().visualItemRect(List().topLevelItem(row)).center(); }
    bool Visible(int row) const {
        return List().viewport()->rect().contains(List().visualItemRect(List().topLevelItem(row)));
    }

    // Press on a row: the list's MouseDown, the row selected, then ItemClick.
    void PressOn(int row) {
        List().MouseDown();
        List().setCurrentItem(List().topLevelItem(row));
        List().ItemClick();
    }
    void MoveOver(int row, int screenY = 330) { List().MouseMove(At(row), screenY); }
};

TEST_F(Form1List, AppendsEveryPathAsItIsDuplicatesIncluded) {
    Fill({"/a.xlsx", "/b.xlsx", "/a.xlsx", "not even a path"});
    EXPECT_EQ(Rows(), (Paths{"/a.xlsx", "/b.xlsx", "/a.xlsx", "not even a path"}));
}

TEST_F(Form1List, DeleteWithAnyModifiersRemovesTheSelectedRowOtherKeysNothing) {
    struct Case {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        bool removes;
    };
    const Case cases[] = {
        {Qt::Key_Delete, Qt::NoModifier, true},      {Qt::Key_Delete, Qt::ShiftModifier, true},
        {Qt::Key_Delete, Qt::ControlModifier, true}, {Qt::Key_Delete, Qt::AltModifier, true},
        {Qt::Key_Backspace, Qt::NoModifier, false},  {Qt::Key_X, Qt::ControlModifier, false},
    };
    for (const Case& c : cases) {
        List().clear();
        Fill({"A", "B", "C"});
        List().setCurrentItem(List().topLevelItem(1));
        QTest::keyClick(&List(), c.key, c.modifiers);
        EXPECT_EQ(Rows(), c.removes ? (Paths{"A", "C"}) : (Paths{"A", "B", "C"})) << c.key << " " << c.modifiers;
    }
}

TEST_F(Form1List, DoubleClickRemovesTheSelectedRow) {
    Fill({"A", "B", "C"});
    // A double-click's first press selects the row it is on.
    QTest::mouseClick(List().viewport(), Qt::LeftButton, {}, At(2));
    QTest::mouseDClick(List().viewport(), Qt::LeftButton, {}, At(2));
    EXPECT_EQ(Rows(), (Paths{"A", "B"}));

    List().setCurrentItem(List().topLevelItem(0));
    List().DblClick();
    EXPECT_EQ(Rows(), (Paths{"B"}));
}

TEST_F(Form1List, NothingSelectedOrNothingListedRemovesNothing) {
    List().DblClick();
    QTest::keyClick(&List(), Qt::Key_Delete);
    EXPECT_EQ(List().Count(), 0);

    Fill({"A", "B"});
    List().clearSelection();
    List().DblClick();
    QTest::keyClick(&List(), Qt::Key_Delete);
    EXPECT_EQ(Rows(), (Paths{"A", "B"}));
}

TEST_F(Form1List, ClearListEmptiesTheList) {
    Fill({"A", "B", "C"});
    Find<QPushButton>("PushButton7")->click();
    EXPECT_EQ(List().Count(), 0);
    EXPECT_TRUE(prompts.Shown().empty());
}

TEST_F(Form1List, WhileBusyNothingIsRemovedOrCleared) {
    Fill({"A", "B", "C"});
    List().setCurrentItem(List().topLevelItem(1));
    form->SetMousePointer(convert::kPointerBusy);
    QTest::keyClick(&List(), Qt::Key_Delete);
    List().DblClick();
    Find<QPushButton>("PushButton7")->click();
    EXPECT_EQ(Rows(), (Paths{"A", "B", "C"}));

    form->SetMousePointer(convert::kPointerDefault);
    Find<QPushButton>("PushButton7")->click();
    EXPECT_EQ(List().Count(), 0);
}

TEST_F(Form1List, DraggingSlowlyShiftsThePathOneRowAtATime) {
    Fill({"A", "B", "C", "D"});
    PressOn(0);
    MoveOver(0);
    MoveOver(1);
    EXPECT_EQ(Rows(), (Paths{"B", "A", "C", "D"}));
    MoveOver(1);
    MoveOver(2);
    List().MouseUp();
    EXPECT_EQ(Rows(), (Paths{"B", "C", "A", "D"}));
    EXPECT_EQ(List().currentItem()->text(0), "A");
    EXPECT_EQ(List().DraggedRow(), 2);
}

TEST_F(Form1List, AJumpExchangesTwoRowsOnly) {
    Fill({"A", "B", "C", "D"});
    PressOn(0);
    MoveOver(3);
    List().MouseUp();
    EXPECT_EQ(Rows(), (Paths{"D", "B", "C", "A"}));
}

TEST_F(Form1List, DraggingOverTheSamePathChangesNothing) {
    Fill({"A", "A", "B"});
    PressOn(0);
    MoveOver(1);
    EXPECT_EQ(Rows(), (Paths{"A", "A", "B"}));
    EXPECT_EQ(List().DraggedRow(), 0);
    MoveOver(2);
    EXPECT_EQ(Rows(), (Paths{"B", "A", "A"}));
}

TEST_F(Form1List, MovingWithoutTheButtonMovesNothing) {
    Fill({"A", "B"});
    PressOn(0);
    List().MouseUp();
    MoveOver(1);
    EXPECT_EQ(Rows(), (Paths{"A", "B"}));
    // The dragged row is kept: a press on empty space goes on moving it.
    List().MouseDown();
    MoveOver(1);
    EXPECT_EQ(Rows(), (Paths{"B", "A"}));
}

TEST_F(Form1List, RemovingTheDraggedRowLeavesNoneToDrag) {
    Fill({"A", "B", "C"});
    PressOn(1);
    List().MouseUp();
    QTest::keyClick(&List(), Qt::Key_Delete);
    EXPECT_EQ(List().DraggedRow(), -1);
    List().MouseDown();
    MoveOver(0);
    EXPECT_EQ(Rows(), (Paths{"A", "C"}));

    PressOn(1);
    Find<QPushButton>("PushButton7")->click();
    EXPECT_EQ(List().DraggedRow(), -1);
}

TEST_F(Form1List, ARealDragWithTheMouse) {
    Fill({"A", "B", "C", "D"});
    QTest::mousePress(List().viewport(), Qt::LeftButton, {}, At(0));
    EXPECT_TRUE(List().Dragging());
    QTest::mouseMove(List().viewport(), At(1));
    QTest::mouseMove(List().viewport(), At(2));
    QTest::mouseRelease(List().viewport(), Qt::LeftButton, {}, At(2));
    EXPECT_FALSE(List().Dragging());
    EXPECT_EQ(Rows(), (Paths{"B", "C", "A", "D"}));
}

TEST_F(Form1List, TheDragPointerComesFromDragIco) {
    Fill({"A", "B"});
    PressOn(0);
    EXPECT_EQ(List().cursor().shape(), Qt::ClosedHandCursor) << "drag.ico is missing";
    List().MouseUp();
    EXPECT_EQ(List().cursor().shape(), Qt::ArrowCursor);

    PutBesideProgram("drag.ico");
    PressOn(0);
    EXPECT_EQ(List().cursor().shape(), Qt::BitmapCursor);
}

TEST_F(Form1List, MovingOverTheListResetsTheHandButNotTheBusyPointer) {
    form->SetMousePointer(convert::kPointerHand);
    List().MouseMove({5, 5}, 330);
    EXPECT_EQ(form->MousePointer(), convert::kPointerDefault);
    form->SetMousePointer(convert::kPointerBusy);
    List().MouseMove({5, 5}, 330);
    EXPECT_EQ(form->MousePointer(), convert::kPointerBusy);
}

TEST_F(Form1List, ASwapNearTheScreensTopOrBottomShowsTheNextRow) {
    Paths rows;
    for (int i = 0; i < 30; ++i) {
        rows.push_back("row " + std::to_string(i));
    }
    Fill(rows);
    QScrollBar* scroll = List().verticalScrollBar();

    // Up: the path arrives on the top row shown, with the first row just out of sight.
    struct Up {
        int screenY;
        bool scrolls;
    };
    for (Up c : {Up{304, true}, Up{305, false}, Up{364, false}, Up{0, true}}) {
        List().scrollToItem(List().topLevelItem(1), QAbstractItemView::PositionAtTop);
        ASSERT_FALSE(Visible(0));
        PressOn(2);
        MoveOver(1, c.screenY);
        List().MouseUp();
        EXPECT_EQ(Visible(0), c.scrolls) << c.screenY;
    }

    // Down: the path arrives on the bottom row shown, with the next row just out of sight.
    for (Up c : {Up{365, true}, Up{364, false}, Up{305, false}, Up{1000, true}}) {
        List().scrollToItem(List().topLevelItem(0), QAbstractItemView::PositionAtTop);
        int last = 0;
        while (Visible(last + 1)) {
            ++last;
        }
        PressOn(last - 1);
        MoveOver(last, c.screenY);
        List().MouseUp();
        EXPECT_EQ(Visible(last + 1), c.scrolls) << c.screenY;
    }

    // No row after the last one, no row before the first one, and no swap: nothing scrolls.
    List().scrollToBottom();
    int bottom = scroll->value();
    PressOn(28);
    MoveOver(29, 365);
    EXPECT_EQ(scroll->value(), bottom);
    List().scrollToItem(List().topLevelItem(1), QAbstractItemView::PositionAtTop);
    int near = scroll->value();
    PressOn(1);
    MoveOver(1, 304);  // holding still over the dragged path
    EXPECT_EQ(scroll->value(), near);
}

TEST_F(Form1List, DroppedFilesAreAddedAndOtherDragsRefused) {
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile("/books/a.xlsx"), QUrl::fromLocalFile("/books/notes.txt")});
    QMimeData text;
    text.setText("just text");
    QWidget* target = List().viewport();

    QDragEnterEvent textEnter({10, 10}, Qt::CopyAction, &text, Qt::LeftButton, {});
    QApplication::sendEvent(target, &textEnter);
    EXPECT_FALSE(textEnter.isAccepted());

    QDragEnterEvent filesEnter({10, 10}, Qt::CopyAction, &files, Qt::LeftButton, {});
    QApplication::sendEvent(target, &filesEnter);
    EXPECT_TRUE(filesEnter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &files, Qt::LeftButton, {});
    QApplication::sendEvent(target, &drop);
    EXPECT_EQ(Rows(), (Paths{"/books/a.xlsx", "/books/notes.txt"}));
}

}  // namespace
