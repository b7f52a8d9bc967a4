/*
 * Tests the main form's start-up and its first reactions through Form1Fixture, whose Load() builds
 * the form against recorded settings, recorded prompts, a host, a program folder and a home-page
 * draw. Start-up reads "Type" to pick one of the scope buttons Option3 to Option5 and "Combo" to
 * select a conversion. On the first run it records "Snapshot", and it may open the home page.
 * Form1Pointer also shows the window and moves the mouse to check the reported pointer and the
 * real cursor. Later tests click options, buttons and the combo and check what reaches the
 * settings and the prompts.
 */
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include "app/ini_settings.h"
#include "convert/catalogue.h"
#include "dialogue/reporting.h"
#include "form1_fixture.h"

namespace {

using Form1StartUp = Form1Fixture;

// Returns 3, 4 or 5 for the first checked of the three scope buttons, or 0 if none is checked. The
// findChild result is used unchecked, so the form must hold all three.
int CheckedOption(app::Form1& form) {
    for (int option : {3, 4, 5}) {
        if (form.findChild<QRadioButton*>(QString("Option%1").arg(option))->isChecked()) {
            return option;
        }
    }
    return 0;
}

// With empty settings the scope falls back to Option3 and the combo to its first item. Each combo
// item is compared with Catalogue() by position, so reordering either one fails here.
TEST_F(Form1StartUp, WithNothingStoredPicksTheDefaultsAndWritesNothing) {
    ASSERT_TRUE(Load());
    EXPECT_EQ(form->windowTitle(), "Quorvane");
    EXPECT_FALSE(form->windowIcon().isNull());
    EXPECT_EQ(prompts.ShortTitle(), "Quorvane");
    EXPECT_EQ(CheckedOption(*form), 3);
    auto* combo = Find<QComboBox>("Combo1");
    ASSERT_EQ(combo->count(), convert::kConversionCount);
    for (int i = 0; i < combo->count(); ++i) {
        EXPECT_EQ(combo->itemText(i).toStdString(), convert::Catalogue()[static_cast<size_t>(i)].label);
    }
    EXPECT_EQ(combo->currentText(), "Inch To Centimeter");
    EXPECT_EQ(List().columnCount(), 1);
    EXPECT_EQ(List().headerItem()->text(0), "Excel File(s)");
    EXPECT_EQ(List().header()->sectionSize(0), 467);
    EXPECT_EQ(List().Count(), 0);
    EXPECT_TRUE(prompts.Shown().empty());
    // Only the first-run record of the (here missing) Samples folder is written.
    EXPECT_EQ(settings.values, (std::map<std::string, std::string>{{"Snapshot", ""}}));
    EXPECT_EQ(form->MousePointer(), convert::kPointerDefault);
}

// The cases show that a title of several words loses at least its last word even when it is short
// ("Quorvane Unit Converter", 23 characters, keeps two words). Words keep being dropped while the
// title is over 40 characters, so the 52-character title ends at 30.
TEST(ShortTitle, DropsTheLastWordsDownTo40Characters) {
    EXPECT_EQ(app::ShortTitleOf("Quorvane"), "Quorvane");
    EXPECT_EQ(app::ShortTitleOf("Quorvane Unit Converter"), "Quorvane Unit");
    EXPECT_EQ(app::ShortTitleOf("Quorvane converts units inside spreadsheet workbooks"),
              "Quorvane converts units inside");
}

// "1", "2" and "3" select Option3, Option4 and Option5. Surrounding blanks and "2.0" still read as
// 2. Other numbers such as 7 or 0 select Option5. Non-numeric, empty or mixed text raises one
// "Type mismatch" application error and keeps Option3.
TEST_F(Form1StartUp, RestoresTheScopeFromType) {
    struct Case {
        std::string type;
        int option;
        bool reported;
    };
    const Case cases[] = {
        {"1", 3, false}, {"2", 4, false}, {"3", 5, false},  {" 2 ", 4, false}, {"2.0", 4, false},
        {"7", 5, false}, {"0", 5, false}, {"abc", 3, true}, {"", 3, true},     {"2 x", 3, true},
    };
    for (const Case& c : cases) {
        settings.values["Type"] = c.type;
        // Prompts pile up across loads, so each case is cleared first and sees only its own
        // report.
        prompts.ClearShown();
        ASSERT_TRUE(Load());
        EXPECT_EQ(CheckedOption(*form), c.option) << '"' << c.type << '"';
        if (c.reported) {
            ASSERT_EQ(prompts.Shown().size(), 1u) << '"' << c.type << '"';
            EXPECT_EQ(prompts.Shown()[0].text,
                      dialogue::ApplicationErrorText("Type mismatch", dialogue::kContextFormLoad, 130));
            EXPECT_EQ(prompts.Shown()[0].title, "Application Error");
        } else {
            EXPECT_TRUE(prompts.Shown().empty()) << '"' << c.type << '"';
        }
        // Checking the stored value after every case shows that even " 2 " is left as written.
        EXPECT_EQ(settings.values["Type"], c.type) << "start-up does not write";
    }
}

// The stored label must match a catalogue label exactly, case included. An unknown or empty label
// leaves the selector at -1 and raises no prompt.
TEST_F(Form1StartUp, SelectsTheStoredConversionOrNone) {
    struct Case {
        std::string combo;
        int index;
    };
    const Case cases[] = {
        {"Pound To Kilogram", convert::IndexOfLabel("Pound To Kilogram")},
        {"Fahrenheit To Celcius", 37},
        {"Inch To Centimeter", 0},
        {"inch to centimeter", -1},
        {"Furlong To Fathom", -1},
        {"", -1},
    };
    for (const Case& c : cases) {
        settings.values["Combo"] = c.combo;
        ASSERT_TRUE(Load());
        EXPECT_EQ(form->SelectorPosition(), c.index) << c.combo;
    }
    EXPECT_TRUE(prompts.Shown().empty());
}

// Only a draw of exactly 7 opens the home page. Neighbours such as 6 and 8 and far values such as
// 100 open nothing, and opened holds every URL passed on.
TEST_F(Form1StartUp, OpensTheHomePageOnADrawOfSevenOnly) {
    for (int draw : {1, 6, 8, 100}) {
        homePageDraw = draw;
        ASSERT_TRUE(Load());
    }
    EXPECT_TRUE(opened.empty());
    homePageDraw = 7;
    ASSERT_TRUE(Load());
    EXPECT_EQ(opened, (std::vector<QUrl>{QUrl(QUORVANE_HOME_PAGE)}));
}

// When the host cannot create an instance, Load() fails and exactly one prompt is shown.
// rfind(..., 0) == 0 checks that its text begins with the error message, and the form is never
// shown.
TEST_F(Form1StartUp, NoHostMeansNoWindow) {
    host.SetCreateFails(true);
    EXPECT_FALSE(Load());
    ASSERT_EQ(prompts.Shown().size(), 1u);
    EXPECT_EQ(prompts.Shown()[0].text.rfind("Error 842001. A normal instance of Excel could not be created.", 0), 0u);
    EXPECT_FALSE(form->isVisible());
}

// Comparing against white only works if the platform's button colour differs from white, hence the
// ASSERT_NE. A folder at x/o.cjs leaves the background white, while a file there turns both
// frames, the three options and the form to the button colour.
TEST_F(Form1StartUp, SkinFileTurnsTheBackgroundsToTheFaceColour) {
    QColor face = QApplication::palette().color(QPalette::Button);
    ASSERT_NE(face, QColor(Qt::white));
    QDir(programFolder.path()).mkpath("x/o.cjs");  // a folder of that name is no skin
    ASSERT_TRUE(Load());
    EXPECT_EQ(form->palette().color(QPalette::Window), QColor(Qt::white));

    // rmpath removes the empty folder chain so the file can take that path.
    QDir(programFolder.path()).rmpath("x/o.cjs");
    PutBesideProgram("x/o.cjs", "skin");
    ASSERT_TRUE(Load());
    for (const char* name : {"Frame1", "Frame2", "Option3", "Option4", "Option5"}) {
        EXPECT_EQ(Find<QWidget>(name)->palette().color(QPalette::Window), face) << name;
    }
    EXPECT_EQ(form->palette().color(QPalette::Window), face);
}

// An unreadable pointer file gives exactly one "Invalid picture" application error. The title and
// the full combo show that start-up went on after it.
TEST_F(Form1StartUp, ABrokenPointerFileIsReportedAndStartUpGoesOn) {
    PutBesideProgram("HAND-M.CUR", "not a picture");
    ASSERT_TRUE(Load());
    EXPECT_EQ(
        prompts.MessageTexts(),
        (std::vector<std::string>{dialogue::ApplicationErrorText("Invalid picture", dialogue::kContextFormLoad, 108)}));
    EXPECT_EQ(form->windowTitle(), "Quorvane");
    EXPECT_EQ(Find<QComboBox>("Combo1")->count(), convert::kConversionCount);
}

// The window must be shown and exposed before mouse moves reach it. MoveOver treats "Form1" as the
// form itself and looks up every other name with Find; the default point (5, 5) lies inside any of
// these widgets.
class Form1Pointer : public Form1Fixture {
protected:
    void Show() {
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    }
    void MoveOver(const char* name, QPoint at = {5, 5}) {
        QWidget* over = std::string(name) == "Form1" ? form.get() : Find<QWidget>(name);
        QTest::mouseMove(over, at);
    }
};

// Before each button the mouse goes to the margin at (2, 220), which resets the pointer to
// default, so each hand comes from that button alone. With the pointer file present the hand is a
// bitmap cursor with hot spot (5, 0). Between the frame and list checks the mouse passes over
// PushButton2 again, so each return to the default starts from the hand.
TEST_F(Form1Pointer, ButtonsShowTheHandAndTheBackgroundTheArrow) {
    PutBesideProgram("HAND-M.CUR");
    ASSERT_TRUE(Load());
    Show();
    for (const char* button :
         {"PushButton1", "PushButton2", "PushButton3", "PushButton4", "PushButton5", "PushButton7"}) {
        MoveOver("Form1", {2, 220});  // the margin left of the buttons
        EXPECT_EQ(form->MousePointer(), convert::kPointerDefault);
        MoveOver(button);
        EXPECT_EQ(form->MousePointer(), convert::kPointerHand) << button;
    }
    EXPECT_EQ(form->cursor().shape(), Qt::BitmapCursor);
    EXPECT_EQ(form->cursor().hotSpot(), QPoint(5, 0));
    MoveOver("Frame1", {3, 3});
    EXPECT_EQ(form->MousePointer(), convert::kPointerDefault);
    EXPECT_EQ(form->cursor().shape(), Qt::ArrowCursor);
    MoveOver("PushButton2");
    MoveOver("Frame2", {515, 40});
    EXPECT_EQ(form->MousePointer(), convert::kPointerDefault);
    MoveOver("PushButton2");
    MoveOver("ListView1", {100, 100});
    EXPECT_EQ(form->MousePointer(), convert::kPointerDefault);
}

// Without the pointer file the form still reports the hand, but the cursor shape stays the arrow.
TEST_F(Form1Pointer, WithoutThePointerFileTheHandIsTheArrow) {
    ASSERT_TRUE(Load());
    Show();
    MoveOver("PushButton2");
    EXPECT_EQ(form->MousePointer(), convert::kPointerHand);
    EXPECT_EQ(form->cursor().shape(), Qt::ArrowCursor);
}

// Once the busy pointer is set, no mouse move replaces it, whether over buttons, frames, the list
// or the form, and the cursor is the wait shape.
TEST_F(Form1Pointer, TheBusyPointerStaysWhereverTheMouseGoes) {
    PutBesideProgram("HAND-M.CUR");
    ASSERT_TRUE(Load());
    Show();
    form->SetMousePointer(convert::kPointerBusy);
    for (const char* name : {"PushButton2", "Form1", "Frame1", "ListView1", "PushButton7"}) {
        MoveOver(name);
        EXPECT_EQ(form->MousePointer(), convert::kPointerBusy) << name;
    }
    EXPECT_EQ(form->cursor().shape(), Qt::WaitCursor);
}

// PushButton3 shows one OK-only message titled with the short title.
TEST_F(Form1StartUp, HelpSaysWhatCellsCanBeConverted) {
    ASSERT_TRUE(Load());
    Find<QPushButton>("PushButton3")->click();
    ASSERT_EQ(prompts.Shown().size(), 1u);
    EXPECT_EQ(prompts.Shown()[0].text,
              "The cells that you work on must be numbers only, not text or numbers and text.");
    EXPECT_EQ(prompts.Shown()[0].style, dialogue::kOkOnly);
    EXPECT_EQ(prompts.Shown()[0].title, "Quorvane");
}

// The clicks run Option4, Option5, Option3 because Option3 starts checked. Clicking it first would
// change nothing to store. Each click lands at x = 5, halfway down, which hits the button's
// indicator. A Down key in the focused combo moves to index 1 and stores that catalogue label at
// once.
TEST_F(Form1StartUp, ChoicesAreStoredTheMomentTheyChange) {
    ASSERT_TRUE(Load());
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    struct Case {
        const char* option;
        const char* type;
    };
    for (const Case& c : {Case{"Option4", "2"}, Case{"Option5", "3"}, Case{"Option3", "1"}}) {
        auto* option = Find<QRadioButton>(c.option);
        QTest::mouseClick(option, Qt::LeftButton, {}, QPoint(5, option->height() / 2));
        EXPECT_EQ(settings.values["Type"], c.type) << c.option;
    }
    auto* combo = Find<QComboBox>("Combo1");
    combo->setFocus();
    QTest::keyClick(combo, Qt::Key_Down);
    EXPECT_EQ(settings.values["Combo"], convert::Catalogue()[1].label);
    EXPECT_EQ(form->SelectorPosition(), 1);
}

// A folder sits where the settings file should be, so every write fails. A failed choice is shown
// as an OK message with the exclamation style, and it names the key "Type".
TEST_F(Form1StartUp, AChoiceThatCannotBeStoredIsShown) {
    QTemporaryDir config;
    QDir(config.path()).mkdir("Brindlecote.conf");
    app::IniSettings unwritable(config.path() + "/Brindlecote.conf");
    settingsInUse = &unwritable;
    ASSERT_TRUE(Load());
    prompts.ClearShown();  // the first-run record could not be stored either
    Find<QRadioButton>("Option4")->click();
    ASSERT_EQ(prompts.Shown().size(), 1u);
    EXPECT_NE(prompts.Shown()[0].text.find("\"Type\" could not be stored"), std::string::npos);
    EXPECT_EQ(prompts.Shown()[0].style, dialogue::kOkOnly | dialogue::kExclamation);
}

// The choices are written to a real file by clicking Option4 and activating index 5.
// setCurrentIndex alone does not emit activated in Qt, so the signal is emitted by hand. The form
// is destroyed, and a fresh IniSettings on the same path must restore both choices.
TEST_F(Form1StartUp, TheNextStartRestoresTheChoicesFromTheSettingsFile) {
    QTemporaryDir config;
    app::IniSettings file(config.path() + "/Brindlecote.conf");
    settingsInUse = &file;
    ASSERT_TRUE(Load());
    Find<QRadioButton>("Option4")->click();
    auto* combo = Find<QComboBox>("Combo1");
    combo->setCurrentIndex(5);
    emit combo->activated(5);
    form.reset();

    app::IniSettings reopened(file.FilePath());
    settingsInUse = &reopened;
    ASSERT_TRUE(Load());
    EXPECT_EQ(CheckedOption(*form), 4);
    EXPECT_EQ(form->SelectorPosition(), 5);
}

// Two workbooks in Samples make the first start store a non-empty record, and a second start
// leaves it unchanged. After a queued Yes, PushButton4 lists both sample paths in this order and
// opens the Samples folder.
TEST_F(Form1StartUp, TheFirstStartRecordsTheSamplesWhichTheButtonLoads) {
    PutBesideProgram("Samples/lengths.xlsx", "workbook");
    PutBesideProgram("Samples/weights.xlsx", "workbook");
    ASSERT_TRUE(Load());
    std::string record = settings.values["Snapshot"];
    EXPECT_FALSE(record.empty());
    ASSERT_TRUE(Load());
    EXPECT_EQ(settings.values["Snapshot"], record) << "a later start keeps the record";

    prompts.QueueAnswer(dialogue::Answer::Yes);
    Find<QPushButton>("PushButton4")->click();
    std::string samples = programFolder.path().toStdString() + "/Samples/";
    EXPECT_EQ(Rows(), (std::vector<std::string>{samples + "lengths.xlsx", samples + "weights.xlsx"}));
    EXPECT_EQ(opened, (std::vector<QUrl>{QUrl::fromLocalFile(QString::fromStdString(samples))}));
}

// Closing the shown window ends the program exactly once.
TEST_F(Form1StartUp, ClosingTheWindowEndsTheProgram) {
    ASSERT_TRUE(Load());
    form->show();
    form->close();
    EXPECT_EQ(ends, 1);
}

}  // namespace
