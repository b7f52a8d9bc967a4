#include <QAbstractButton>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include "form1_fixture.h"

namespace {

using Form1Layout = Form1Fixture;

TEST_F(Form1Layout, ControlsKindsCaptionsAndPlaces) {
    form = std::make_unique<app::Form1>(Parts());
    struct Control {
        const char* name;
        const char* kind;
        const char* caption;
        const char* container;
        QRect place;  // pixels
    };
    const Control table[] = {
        {"PushButton3", "QPushButton", "Help", "Form1", {8, 8, 520, 27}},
        {"ListView1", "QTreeWidget", "", "Form1", {8, 42, 520, 169}},
        {"Frame2", "QGroupBox", "Apply Changes To", "Form1", {8, 340, 520, 47}},
        {"Option3", "QRadioButton", "Entire workbook", "Frame2", {176, 20, 124, 17}},
        {"Option4", "QRadioButton", "Active sheet", "Frame2", {312, 20, 103, 17}},
        {"Option5", "QRadioButton", "Block of specific cells", "Frame2", {16, 20, 145, 17}},
        {"Frame1", "QGroupBox", "Conversion Options", "Form1", {8, 282, 520, 54}},
        {"Combo1", "QComboBox", "", "Frame1", {15, 20, 490, 23}},
        {"PushButton1", "QPushButton", "Add Excel Files", "Form1", {8, 217, 256, 27}},
        {"PushButton5", "QPushButton", "Add All Excel Files In Folder", "Form1", {272, 217, 256, 27}},
        {"PushButton7", "QPushButton", "Clear List", "Form1", {8, 251, 256, 27}},
        {"PushButton2", "QPushButton", "Start Converting", "Form1", {8, 395, 520, 27}},
        {"PushButton4", "QPushButton", "Load Sample/Example Files", "Form1", {272, 251, 256, 27}},
    };
    for (const Control& c : table) {
        auto* control = Find<QWidget>(c.name);
        ASSERT_NE(control, nullptr);
        EXPECT_TRUE(control->inherits(c.kind)) << c.name << " is a " << control->metaObject()->className();
        EXPECT_EQ(control->parentWidget()->objectName(), c.container) << c.name;
        EXPECT_EQ(control->geometry(), c.place) << c.name;
        QString caption;
        if (auto* button = qobject_cast<QAbstractButton*>(control)) {
            caption = button->text();
        } else if (auto* frame = qobject_cast<QGroupBox*>(control)) {
            caption = frame->title();
        }
        EXPECT_EQ(caption, c.caption) << c.name;
    }
}

TEST_F(Form1Layout, WindowIsFixedWhiteAndHasNoMaximiseBox) {
    form = std::make_unique<app::Form1>(Parts());
    EXPECT_EQ(form->objectName(), "Form1");
    EXPECT_EQ(form->minimumSize(), QSize(536, 430));
    EXPECT_EQ(form->maximumSize(), QSize(536, 430));
    Qt::WindowFlags flags = form->windowFlags();
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_TRUE(flags & Qt::WindowSystemMenuHint);
    EXPECT_EQ(form->palette().color(QPalette::Window), QColor(Qt::white));
    EXPECT_TRUE(form->autoFillBackground());
}

TEST_F(Form1Layout, FontsAreArialBold) {
    form = std::make_unique<app::Form1>(Parts());
    struct Case {
        const char* name;
        double points;
    };
    for (const Case& c :
         {Case{"Form1", 9}, Case{"Frame1", 9}, Case{"Frame2", 9}, Case{"Option3", 9}, Case{"Combo1", 9},
          Case{"ListView1", 9}, Case{"PushButton1", 11.25}, Case{"PushButton2", 11.25}, Case{"PushButton3", 11.25}}) {
        QWidget* control = c.name == std::string("Form1") ? form.get() : Find<QWidget>(c.name);
        EXPECT_EQ(control->font().family(), "Arial") << c.name;
        EXPECT_DOUBLE_EQ(control->font().pointSizeF(), c.points) << c.name;
        EXPECT_TRUE(control->font().bold()) << c.name;
    }
}

TEST_F(Form1Layout, ListSelectorAndScopeBeforeStartUp) {
    form = std::make_unique<app::Form1>(Parts());
    EXPECT_EQ(Find<QWidget>("ListView1")->toolTip(),
              "Drag and drop files here. Double-click item to remove it. Move | line to right and out of window to "
              "reveal full names.");
    EXPECT_TRUE(Find<QWidget>("ListView1")->acceptDrops());
    EXPECT_FALSE(Find<QComboBox>("Combo1")->isEditable());
    EXPECT_EQ(Find<QComboBox>("Combo1")->count(), 0);
    EXPECT_TRUE(Find<QRadioButton>("Option5")->isChecked());
}

TEST_F(Form1Layout, TabWalksFromTheListRoundTheWindow) {
    ASSERT_TRUE(Load());
    form->show();
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    Find<QWidget>("ListView1")->setFocus();
    std::vector<std::string> walk;
    for (int i = 0; i < 10; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        walk.push_back(QApplication::focusWidget()->objectName().toStdString());
    }
    // Option3 is selected after start-up: the scope group takes the focus through it.
    EXPECT_EQ(walk, (std::vector<std::string>{"PushButton1", "PushButton5", "PushButton7", "PushButton4", "Combo1",
                                              "Option3", "PushButton2", "PushButton3", "ListView1", "PushButton1"}));
}

}  // namespace
