/*
 * Tests QtPrompts, which answers the program's message, input, file and folder prompts with Qt
 * dialogs, and its helpers. DisplayedText turns line breaks into \n, and NameFilters turns
 * "label|pattern|" pairs into Qt name filters. ChosenFilesAnswer packs the chosen paths into one
 * string, either a single path or a common folder followed by NUL-separated names, and throws once
 * the string reaches the size limit. The dialog tests register an action with WhenModalOpens
 * before the call, then check both what the dialog showed and what the prompt returned.
 */
#include "app/qt_prompts.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "filelist/add_files.h"
#include "host/contract/failure.h"
#include "when_modal.h"

namespace {

using app::QtPrompts;
using namespace std::string_literals;

TEST(PromptTexts, LineBreaksAndFilters) {
    // Both \r\n and a lone \r become \n, so "\r\r" gives an empty line.
    EXPECT_EQ(app::DisplayedText("one\r\ntwo\rthree\r\rfour"), "one\ntwo\nthree\n\nfour");
    // A trailing "|" adds no filter, and a label that already ends in "(...)" is kept as is.
    // "Texts" with "*.txt;*.csv" gets " (*.txt *.csv)" appended, with ';' turned into a blank.
    EXPECT_EQ(app::NameFilters("Excel Files (*.xl*)|*.xl*|"), QStringList{"Excel Files (*.xl*)"});
    EXPECT_EQ(app::NameFilters("Texts|*.txt;*.csv|All (*.*)|*.*"), (QStringList{"Texts (*.txt *.csv)", "All (*.*)"}));
}

// With several files the answer starts with their common folder, then each path relative to it,
// each after a '\0'. "/data" and "/data2" share only "/", so the cut falls on a folder boundary
// and not inside a name.
TEST(FileDialogAnswer, OnePathOrTheFolderAndTheNames) {
    struct Case {
        QStringList chosen;
        std::string answer;
    };
    const Case cases[] = {
        {{}, ""},
        {{"/books/a.xlsx"}, "/books/a.xlsx"},
        {{"/books/a.xlsx", "/books/b c.xlsm"}, "/books\0a.xlsx\0b c.xlsm"s},
        {{"/a.xlsx", "/b.xlsx"}, "/\0a.xlsx\0b.xlsx"s},
        {{"/books/x/a.xlsx", "/books/y/b.xlsx"}, "/books\0x/a.xlsx\0y/b.xlsx"s},
        {{"/data/a.xlsx", "/data2/b.xlsx"}, "/\0data/a.xlsx\0data2/b.xlsx"s},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(app::ChosenFilesAnswer(c.chosen, 30000), c.answer) << c.chosen.join(", ").toStdString();
    }
}

// With the limit 30000 the answer must stay below it. two(29999) gives name = 29997 / 2 - 1 =
// 14997 and other = 29999 - 4 - 14997 = 14998. "/f" plus two NULs plus both names is 2 + 2 + 14997
// + 14998 = 29999 characters.
TEST(FileDialogAnswer, AnAnswerOf30000CharactersOrMoreFails) {
    auto one = [](int length) { return QStringList{"/f/" + QString(length - 3, 'a')}; };
    // "/f", then '\0' and a name for each file.
    auto two = [](int length) {
        int name = (length - 2) / 2 - 1;
        return QStringList{"/f/" + QString(name, 'a'), "/f/" + QString(length - 2 - 2 - name, 'b')};
    };
    EXPECT_EQ(app::ChosenFilesAnswer(one(29999), 30000).size(), 29999u);
    EXPECT_EQ(app::ChosenFilesAnswer(two(29999), 30000).size(), 29999u);
    for (const QStringList& chosen : {one(30000), two(30000), two(40000)}) {
        try {
            app::ChosenFilesAnswer(chosen, 30000);
            ADD_FAILURE() << "no failure";
        } catch (const host::Failure& failure) {
            EXPECT_EQ(failure.Number(), host::errors::kTooManyFiles);
        }
    }
}

// With no title given, the box takes the short title. kYesNo shows only Yes and No with no icon,
// and the button clicked becomes the answer. An explicit title replaces the short title, and
// kExclamation shows the warning icon.
TEST(QtPromptsShown, MessageBoxTitleIconButtonsAndAnswer) {
    QtPrompts prompts;
    prompts.SetShortTitle("Quorvane");
    QString title, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
    WhenModalOpens([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        ASSERT_NE(box, nullptr);
        title = box->windowTitle();
        text = box->text();
        icon = box->icon();
        buttons = box->standardButtons();
        box->button(QMessageBox::No)->click();
    });
    EXPECT_EQ(prompts.MessageBox("Excel may be open.\r\nGo on?", dialogue::kYesNo), dialogue::Answer::No);
    EXPECT_EQ(title, "Quorvane");
    EXPECT_EQ(text, "Excel may be open.\nGo on?");
    EXPECT_EQ(icon, QMessageBox::NoIcon);
    EXPECT_EQ(buttons, QMessageBox::Yes | QMessageBox::No);

    WhenModalOpens([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        title = box->windowTitle();
        icon = box->icon();
        buttons = box->standardButtons();
        box->button(QMessageBox::Ok)->click();
    });
    EXPECT_EQ(prompts.MessageBox("<b>not markup</b>", dialogue::kOkOnly | dialogue::kExclamation, "Application Error"),
              dialogue::Answer::Ok);
    EXPECT_EQ(title, "Application Error");
    EXPECT_EQ(icon, QMessageBox::Warning);
    EXPECT_EQ(buttons, QMessageBox::Ok);
}

// Accepting returns the typed text, and the shown default is the third argument. Rejecting returns
// an empty string, not the default.
TEST(QtPromptsShown, InputBoxAnswersTheTextOrNothing) {
    QtPrompts prompts;
    prompts.SetShortTitle("Quorvane");
    QString title, shownDefault;
    WhenModalOpens([&](QWidget* modal) {
        auto* input = qobject_cast<QInputDialog*>(modal);
        ASSERT_NE(input, nullptr);
        title = input->windowTitle();
        shownDefault = input->textValue();
        input->setTextValue("txt");
        input->accept();
    });
    EXPECT_EQ(prompts.InputBox("Enter file extension to load:", "", "xl*"), "txt");
    EXPECT_EQ(title, "Quorvane");
    EXPECT_EQ(shownDefault, "xl*");

    WhenModalOpens([](QWidget* modal) { static_cast<QDialog*>(modal)->reject(); });
    EXPECT_EQ(prompts.InputBox("Enter file extension to load:", "", "xl*"), "");
}

// The dialog allows an extended selection. Both typed names come back, the existing one and the
// one that does not exist, after the absolute folder path and each prefixed by '\0'.
TEST(QtPromptsShown, FileDialogTakesSeveralFilesExistingOrTyped) {
    QTemporaryDir folder;
    QFile(folder.filePath("a.xlsx")).open(QIODevice::WriteOnly);
    bool severalSelectable = false;
    QString title;
    WhenModalOpens([&](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        title = dialog->windowTitle();
        severalSelectable =
            dialog->findChild<QAbstractItemView*>("listView")->selectionMode() == QAbstractItemView::ExtendedSelection;
        dialog->setDirectory(folder.path());
        auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
        dialog->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
        name->setFocus();
        name->setText("\"a.xlsx\" \"typed.xlsx\"");  // typed: the field has the focus
        static_cast<QDialog*>(dialog)->accept();     // QFileDialog hides it
    });
    std::string answer = QtPrompts().OpenFileNames("Add File(s) - Hold Ctrl to select multiple files",
                                                   "Excel Files (*.xl*)|*.xl*|", 30000);
    EXPECT_EQ(answer, QDir(folder.path()).absolutePath().toStdString() + "\0a.xlsx\0typed.xlsx"s);
    EXPECT_TRUE(severalSelectable);
    EXPECT_EQ(title, "Add File(s) - Hold Ctrl to select multiple files");

    // Rejecting the file dialog returns an empty string.
    WhenModalOpens([](QWidget* modal) { static_cast<QDialog*>(modal)->reject(); });
    EXPECT_EQ(QtPrompts().OpenFileNames("t", "Excel Files (*.xl*)|*.xl*|", 30000), "");
}

// The add-files filter gives three name filters, and the first one is preselected.
TEST(QtPromptsShown, AddFilesDialogOffersExcelFilesFirstThenEverySpreadsheet) {
    QStringList filters;
    QString chosen;
    WhenModalOpens([&](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        filters = dialog->nameFilters();
        chosen = dialog->selectedNameFilter();
        static_cast<QDialog*>(dialog)->reject();
    });
    QtPrompts().OpenFileNames(filelist::kAddFilesTitle, filelist::kAddFilesFilter, filelist::kFileNameBufferSize);
    EXPECT_EQ(filters, (QStringList{"Excel Files (*.xl*)", "Spreadsheets (*.xl* *.ods *.ots)",
                                    "OpenDocument Spreadsheets (*.ods)"}));
    EXPECT_EQ(chosen, "Excel Files (*.xl*)");
}

// The picker opens at the given folder and on accept returns that folder as an absolute path.
TEST(QtPromptsShown, FolderPickerStartsAtTheGivenFolder) {
    QTemporaryDir folder;
    QString shown;
    WhenModalOpens([&](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        shown = dialog->directory().absolutePath();
        static_cast<QDialog*>(dialog)->accept();  // QFileDialog hides it
    });
    std::string chosen = QtPrompts().BrowseForFolder("Please select folder:", folder.path().toStdString());
    EXPECT_EQ(shown, QDir(folder.path()).absolutePath());
    EXPECT_EQ(chosen, QDir(folder.path()).absolutePath().toStdString());
}

}  // namespace
