// The window and the run history: "Start Converting" runs are kept with their boxes unchanged, and
// "Undo Last Run" (the file list's right-click menu, or Ctrl+Z) asks, names the run, restores and
// shows what could not be restored, every box through the prompts interface.
#include <QAction>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include "form1_fixture.h"
#include "history/history_fixture.h"
#include "host/file_host/file_host.h"
#include "support/temp_folder.h"
#include "support/test_files.h"

namespace {

using Texts = std::vector<std::string>;
using testing_support::ReadFile;

class Form1History : public Form1Fixture {
protected:
    testing_support::TempFolder files;
    testing_support::TempFolder history;
    host::FileHost fileHost;
    std::vector<std::string> books;
    std::map<std::string, std::string> originals;

    void SetUp() override {
        app::Form1Parts parts = Parts();
        parts.host = &fileHost;
        parts.historyRoot = history.Path();
        form = std::make_unique<app::Form1>(parts);
        ASSERT_TRUE(form->Form_Load());
        for (const char* name : {"plans.xlsx", "parts.ods"}) {
            books.push_back(files / name);
            originals[books.back()] = history_test::WriteBook(books.back());
            List().Append(books.back());
        }
        prompts.ClearShown();
    }

    void StartConverting() {
        Find<QRadioButton>("Option3")->click();
        Find<QPushButton>("PushButton2")->click();
    }
    QAction* MenuEntry(const QString& text) {
        for (QAction* action : form->ListMenu()->actions()) {
            if (action->text() == text) {
                return action;
            }
        }
        ADD_FAILURE() << "no menu entry " << text.toStdString();
        return nullptr;
    }
    void UndoLastRun() { MenuEntry("Undo Last Run")->trigger(); }
    bool AllOriginal() {
        for (const std::string& book : books) {
            if (ReadFile(book) != originals[book]) {
                return false;
            }
        }
        return true;
    }
};

TEST_F(Form1History, TheRunIsKeptAndUndoneAfterAConfirmationThatNamesIt) {
    StartConverting();
    EXPECT_EQ(prompts.MessageTexts(), Texts{"Done."});  // the run's boxes as without the history
    EXPECT_FALSE(AllOriginal());
    prompts.ClearShown();

    prompts.QueueAnswer(dialogue::Answer::Yes);
    UndoLastRun();
    ASSERT_EQ(prompts.Shown().size(), 2u);
    const testing_support::ShownBox& question = prompts.Shown()[0];
    EXPECT_EQ(question.style, dialogue::kYesNo);
    EXPECT_EQ(question.title, "Quorvane");
    EXPECT_EQ(question.text.find("Undo the last run?\r\n\r\n\"Inch To Centimeter\" on 2 files, run at "), 0u)
        << question.text;
    EXPECT_EQ(prompts.Shown()[1].text, "The last run is undone: 2 files as before.");
    EXPECT_TRUE(AllOriginal());

    prompts.ClearShown();
    UndoLastRun();
    ASSERT_EQ(prompts.MessageTexts().size(), 1u);
    EXPECT_NE(prompts.MessageTexts()[0].find("was already undone"), std::string::npos);
}

TEST_F(Form1History, AnsweringNoChangesNothing) {
    StartConverting();
    std::string converted = ReadFile(books[0]);
    prompts.ClearShown();
    prompts.QueueAnswer(dialogue::Answer::No);
    UndoLastRun();
    EXPECT_EQ(prompts.Shown().size(), 1u);
    EXPECT_EQ(ReadFile(books[0]), converted);
}

TEST_F(Form1History, AFileChangedSinceIsShownAndLeftAsItIs) {
    StartConverting();
    history_test::WriteBook(books[1], 30);
    std::string edited = ReadFile(books[1]);
    prompts.ClearShown();
    prompts.QueueAnswer(dialogue::Answer::Yes);
    UndoLastRun();
    ASSERT_EQ(prompts.Shown().size(), 2u);
    EXPECT_EQ(prompts.Shown()[1].text,
              "1 of 2 files as before. These could not be restored and are left as they are:"
              "\r\n\"" +
                  books[1] + "\": it was changed after the run");
    EXPECT_EQ(prompts.Shown()[1].style, dialogue::kOkOnly + dialogue::kExclamation);
    EXPECT_EQ(ReadFile(books[0]), originals[books[0]]);
    EXPECT_EQ(ReadFile(books[1]), edited);
}

TEST_F(Form1History, ControlZOnTheWindowUndoesTooAndWithoutARunSaysSo) {
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    QTest::keyClick(form.get(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(prompts.MessageTexts(), Texts{"There is no run to undo."});

    StartConverting();
    prompts.ClearShown();
    prompts.QueueAnswer(dialogue::Answer::Yes);
    QTest::keyClick(form.get(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(prompts.Shown().size(), 2u);
    EXPECT_TRUE(AllOriginal());
}

TEST_F(Form1History, TheMenuRemovesTheSelectedRowAndOpensAFilesFolder) {
    List().setCurrentItem(List().topLevelItem(1));
    MenuEntry("Open Containing Folder")->trigger();
    EXPECT_EQ(opened, std::vector<QUrl>{QUrl::fromLocalFile(QString::fromStdString(files.Path()))});
    MenuEntry("Remove Selected Rows")->trigger();
    EXPECT_EQ(Rows(), Texts{books[0]});
    EXPECT_TRUE(prompts.Shown().empty());
}

}  // namespace

namespace {

TEST_F(Form1History, TheWindowsRunsArePrunedToTheSetting) {
    settings.Write(dialogue::kSettingHistoryRuns, "2");
    for (int run = 0; run < 3; ++run) {
        StartConverting();
    }
    EXPECT_EQ(history.Files().size(), 2u);
    EXPECT_EQ(prompts.MessageTexts(), (Texts{"Done.", "Done.", "Done."}));
}

}  // namespace
