/*
 * Drives a whole conversion run against an in-memory host. A fake window supplies the file list,
 * the scope buttons and the selected conversion, and records the mouse pointer. Scripted prompts
 * capture each message box, and the memory store holds the books. The tests check which cells
 * change, which messages appear in which order, and that every opened host instance is quit,
 * hidden or shown as the scope needs.
 */
#include "convert/conversion_run.h"

#include <gtest/gtest.h>

#include "dialogue/reporting.h"
#include "host/memory/memory_host.h"
#include "support/scripted_prompts.h"

namespace {

using namespace host::memory;
using testing_support::ScriptedPrompts;

class FakeWindow : public convert::RunWindow {
public:
    std::vector<std::string> files;
    // The scope maps onto the three option buttons: 1 for the workbook, 2 for the active sheet and
    // 3 for a highlighted block. 0 leaves none selected.
    int scope = 1;  // 1, 2, 3 or 0 for none
    int selector = 0;
    std::vector<int> pointers;

    int32_t ListCount() override { return static_cast<int32_t>(files.size()); }
    // List indexes are 1-based, so index 1 is files[0]. at() throws on any index outside the list.
    std::string ListText(int32_t index) override { return files.at(static_cast<size_t>(index - 1)); }
    bool Option3Selected() override { return scope == 1; }
    bool Option4Selected() override { return scope == 2; }
    bool Option5Selected() override { return scope == 3; }
    int SelectorPosition() override { return selector; }
    // Every pointer change is recorded in order, so tests can check the first and last states and
    // the state while a box is shown.
    void SetMousePointer(int pointer) override { pointers.push_back(pointer); }
};

class ConversionRunTest : public ::testing::Test {
protected:
    MemoryHost host;
    ScriptedPrompts prompts;
    FakeWindow window;

    void AddBook(const std::string& path, double value = 10) {
        MemoryBook book;
        book.Sheet("One").Set(1, 1, MemoryCell::Number(value));
        book.Sheet("Two").Set(2, 2, MemoryCell::Number(value));
        // Sheet index 1 (Two) is the active sheet, so an active-sheet run converts Two!B2 and
        // leaves One!A1.
        book.activeSheet = 1;
        host.Store().Put(path, book);
        window.files.push_back(path);
    }

    double Stored(const std::string& path, size_t sheet, int32_t row, int32_t column) {
        return host.Store().Get(path)->sheets[sheet].Find(row, column)->stored.number;
    }

    void Run() { convert::RunConversion(window, host, prompts, host::NumberLocale::EnUs()); }
};

// An empty list shows one plain message (style 0). No pointer change is made and no host instance
// is created.
TEST_F(ConversionRunTest, EmptyListOnlySaysSo) {
    Run();
    EXPECT_EQ(prompts.MessageTexts(), (std::vector<std::string>{"No files added."}));
    EXPECT_EQ(prompts.Shown()[0].style, 0);
    EXPECT_TRUE(window.pointers.empty());
    EXPECT_TRUE(host.Instances().empty());
}

TEST_F(ConversionRunTest, ConvertsEveryFileInItsOwnHiddenInstance) {
    AddBook("/a.xlsx");
    AddBook("/b.xlsx", 20);
    Run();
    EXPECT_EQ(prompts.MessageTexts(), (std::vector<std::string>{"Done."}));
    EXPECT_EQ(Stored("/a.xlsx", 0, 1, 1), 25.4);
    EXPECT_EQ(Stored("/a.xlsx", 1, 2, 2), 25.4);
    // The second book starts at 20, so 20 × 2.54 = 50.8.
    EXPECT_EQ(Stored("/b.xlsx", 1, 2, 2), 50.8);
    ASSERT_EQ(host.Instances().size(), 2u);
    for (const auto& instance : host.Instances()) {
        EXPECT_TRUE(instance->HasQuit());
        EXPECT_FALSE(instance->WasShown());
    }
    EXPECT_EQ(window.pointers.front(), convert::kPointerBusy);
    EXPECT_EQ(window.pointers.back(), convert::kPointerDefault);
}

TEST_F(ConversionRunTest, DoneIsShownWhileTheBusyPointerIsStillSet) {
    AddBook("/a.xlsx");
    // The check runs when the box is shown. "Done." must therefore come before the pointer goes
    // back to default.
    prompts.OnShow([&](const testing_support::ShownBox&) { EXPECT_EQ(window.pointers.back(), convert::kPointerBusy); });
    Run();
}

TEST_F(ConversionRunTest, ActiveSheetScopeConvertsOnlyTheActiveSheet) {
    AddBook("/a.xlsx");
    window.scope = 2;
    Run();
    EXPECT_EQ(Stored("/a.xlsx", 0, 1, 1), 10);
    EXPECT_EQ(Stored("/a.xlsx", 1, 2, 2), 25.4);
}

// With a host instance already running, the run asks yes/no. A No ends it before any instance is
// created, though the busy pointer was already set and is reset.
TEST_F(ConversionRunTest, NoToTheRunningHostQuestionAbandonsTheRun) {
    AddBook("/a.xlsx");
    host.SetRunningInstance(true);
    prompts.QueueAnswer(dialogue::Answer::No);
    Run();
    ASSERT_EQ(prompts.Shown().size(), 1u);
    EXPECT_EQ(prompts.Shown()[0].style, dialogue::kYesNo);
    EXPECT_TRUE(host.Instances().empty());
    EXPECT_EQ(window.pointers, (std::vector<int>{convert::kPointerBusy, convert::kPointerDefault}));
}

TEST_F(ConversionRunTest, BlockScopeAsksForEveryFileAndAMissingRangeSkipsThatFile) {
    AddBook("/a.xlsx");
    AddBook("/b.xlsx");
    AddBook("/c.xlsx");
    window.scope = 3;
    // Answers are used in file order. The block {1, 1, 3, 3} runs from row 1, column 1 to row 3,
    // column 3, which is A1:C3 on Two. It covers B2 there, while c's One!A1 stays 10.
    host.QueueInputBoxAnswer(Highlight("One", {1, 1, 1, 1}));
    host.QueueInputBoxAnswer({});
    host.QueueInputBoxAnswer(Highlight("Two", {1, 1, 3, 3}));
    Run();
    EXPECT_EQ(prompts.MessageTexts(),
              (std::vector<std::string>{"You did not select a range. Please try again.", "Done."}));
    EXPECT_EQ(Stored("/a.xlsx", 0, 1, 1), 25.4);
    EXPECT_EQ(Stored("/b.xlsx", 0, 1, 1), 10);
    EXPECT_EQ(Stored("/c.xlsx", 1, 2, 2), 25.4);
    EXPECT_EQ(Stored("/c.xlsx", 0, 1, 1), 10);
    for (const auto& instance : host.Instances()) {
        // In block scope each instance is shown so the user can highlight cells in it.
        EXPECT_TRUE(instance->WasShown());
    }
}

TEST_F(ConversionRunTest, MissingRangeForTheLastFileWithholdsDone) {
    AddBook("/a.xlsx");
    AddBook("/b.xlsx");
    window.scope = 3;
    // Only a's answer is queued, so b gets no range. Its message then ends the run without
    // "Done.", yet the pointer is still reset.
    host.QueueInputBoxAnswer(Highlight("One", {1, 1, 1, 1}));
    Run();
    EXPECT_EQ(prompts.MessageTexts(), (std::vector<std::string>{"You did not select a range. Please try again."}));
    EXPECT_EQ(window.pointers.back(), convert::kPointerDefault);
}

TEST_F(ConversionRunTest, NoConversionSelectedStillOpensAndQuitsEveryFile) {
    AddBook("/a.xlsx");
    // With no conversion selected, each file is still opened and quit but left unchanged, and
    // "Done." still appears.
    window.selector = -1;
    Run();
    EXPECT_EQ(Stored("/a.xlsx", 0, 1, 1), 10);
    EXPECT_EQ(prompts.MessageTexts(), (std::vector<std::string>{"Done."}));
    EXPECT_TRUE(host.Instances()[0]->HasQuit());
}

TEST_F(ConversionRunTest, AFileThatCannotBeOpenedIsReportedOnceAndTheRunGoesOn) {
    AddBook("/a.xlsx");
    window.files.insert(window.files.begin(), "/gone.xlsx");
    Run();
    auto texts = prompts.MessageTexts();
    ASSERT_EQ(texts.size(), 2u);
    // A file that cannot be opened gives one error box, titled "Application Error" with style 48
    // and code 114. The next file is still converted.
    EXPECT_EQ(texts[0],
              dialogue::ApplicationErrorText("'/gone.xlsx' could not be found.", dialogue::kContextPushButton2, 114));
    EXPECT_EQ(prompts.Shown()[0].title, "Application Error");
    EXPECT_EQ(prompts.Shown()[0].style, 48);
    EXPECT_EQ(texts[1], "Done.");
    EXPECT_EQ(Stored("/a.xlsx", 0, 1, 1), 25.4);
    for (const auto& instance : host.Instances()) {
        EXPECT_TRUE(instance->HasQuit());
    }
}

TEST_F(ConversionRunTest, AFailingConversionLeavesThatFileAsItWasAndTheRunGoesOn) {
    AddBook("/a.xlsx");
    AddBook("/b.xlsx");
    // The write to Two!B2 fails, and the already converted One!A1 is not saved either: the save
    // count stays 0, so the whole book stays as it was. The message names the sheet and cell, with
    // code 124.
    host.Store().FailWrite("/a.xlsx", "Two", 2, 2, host::Failure(1004, "The cell is locked."));
    Run();
    auto texts = prompts.MessageTexts();
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0], dialogue::ApplicationErrorText("\"/a.xlsx\" was not converted and is left as it was: "
                                                       "The cell is locked. (sheet \"Two\", cell B2)",
                                                       dialogue::kContextPushButton2, 124));
    EXPECT_EQ(host.Store().SaveCount("/a.xlsx"), 0);
    EXPECT_EQ(Stored("/a.xlsx", 0, 1, 1), 10);
    EXPECT_EQ(Stored("/b.xlsx", 0, 1, 1), 25.4);
    EXPECT_TRUE(host.Instances()[0]->HasQuit());
}

TEST_F(ConversionRunTest, AFailingSaveIsReportedAndTheInstanceQuit) {
    AddBook("/a.xlsx");
    host.Store().FailSave("/a.xlsx", host::Failure(70, "'/a.xlsx' is read-only."));
    Run();
    auto texts = prompts.MessageTexts();
    ASSERT_EQ(texts.size(), 2u);
    // A failed save is reported with code 150, and that file's instance is still quit.
    EXPECT_EQ(texts[0], dialogue::ApplicationErrorText("'/a.xlsx' is read-only.", dialogue::kContextPushButton2, 150));
    EXPECT_TRUE(host.Instances()[0]->HasQuit());
}

TEST_F(ConversionRunTest, TheSameFileListedTwiceIsConvertedTwice) {
    AddBook("/a.xlsx");
    window.files.push_back("/a.xlsx");
    Run();
    // Listing the file twice applies the factor twice: 10 × 2.54 × 2.54 = 64.516.
    EXPECT_EQ(Stored("/a.xlsx", 0, 1, 1), 10 * 2.54 * 2.54);
}

}  // namespace
