#include <QComboBox>
#include <QPushButton>
#include <QRadioButton>

#include "convert/catalogue.h"
#include "dialogue/reporting.h"
#include "form1_fixture.h"

namespace {

using namespace host::memory;
using Texts = std::vector<std::string>;

// "Start Converting" pressed on the real window, on workbooks held by the in-memory host.
class Form1Run : public Form1Fixture {
protected:
    size_t startUpInstances = 0;

    void SetUp() override {
        ASSERT_TRUE(Load());
        startUpInstances = host.Instances().size();  // the presence check's
    }

    // The instances the run started.
    std::vector<std::shared_ptr<MemoryApplication>> RunInstances() const {
        return {host.Instances().begin() + static_cast<std::ptrdiff_t>(startUpInstances), host.Instances().end()};
    }

    void AddBook(const std::string& path, double value = 10) {
        MemoryBook book;
        book.Sheet("One").Set(1, 1, MemoryCell::Number(value));
        book.Sheet("Two").Set(2, 2, MemoryCell::Number(value));
        book.activeSheet = 1;
        host.Store().Put(path, book);
        List().Append(path);
    }

    double Stored(const std::string& path, size_t sheet, int32_t row, int32_t column) {
        return host.Store().Get(path)->sheets[sheet].Find(row, column)->stored.number;
    }

    void Choose(const char* option) { Find<QRadioButton>(option)->click(); }
    void StartConverting() { Find<QPushButton>("PushButton2")->click(); }
};

TEST_F(Form1Run, AnEmptyListOnlySaysSo) {
    StartConverting();
    ASSERT_EQ(prompts.Shown().size(), 1u);
    EXPECT_EQ(prompts.Shown()[0].text, "No files added.");
    EXPECT_EQ(prompts.Shown()[0].title, "Quorvane");
    EXPECT_EQ(form->MousePointer(), convert::kPointerDefault);
    EXPECT_TRUE(RunInstances().empty());
}

TEST_F(Form1Run, ConvertsEveryListedFileWithTheChosenConversionWhileBusy) {
    AddBook("/a.xlsx");
    AddBook("/b.xlsx", 20);
    auto* combo = Find<QComboBox>("Combo1");
    combo->setCurrentIndex(convert::IndexOfLabel("Centimeter To Inch"));
    std::vector<int> pointersDuringBoxes;
    prompts.OnShow([&](const testing_support::ShownBox&) { pointersDuringBoxes.push_back(form->MousePointer()); });

    StartConverting();
    EXPECT_EQ(prompts.MessageTexts(), Texts{"Done."});
    EXPECT_EQ(pointersDuringBoxes, std::vector<int>{convert::kPointerBusy});
    EXPECT_EQ(form->MousePointer(), convert::kPointerDefault);
    EXPECT_DOUBLE_EQ(Stored("/a.xlsx", 0, 1, 1), 10 / 2.54);
    EXPECT_DOUBLE_EQ(Stored("/b.xlsx", 1, 2, 2), 20 / 2.54);
    ASSERT_EQ(RunInstances().size(), 2u);
    for (const auto& instance : RunInstances()) {
        EXPECT_TRUE(instance->HasQuit());
        EXPECT_FALSE(instance->WasShown());
    }
}

TEST_F(Form1Run, TheActiveSheetScopeTouchesOnlyTheActiveSheet) {
    AddBook("/a.xlsx");
    Choose("Option4");
    StartConverting();
    EXPECT_EQ(Stored("/a.xlsx", 0, 1, 1), 10);
    EXPECT_EQ(Stored("/a.xlsx", 1, 2, 2), 25.4);
}

TEST_F(Form1Run, NoToTheRunningHostQuestionConvertsNothing) {
    AddBook("/a.xlsx");
    host.SetRunningInstance(true);
    prompts.QueueAnswer(dialogue::Answer::No);
    StartConverting();
    ASSERT_EQ(prompts.Shown().size(), 1u);
    EXPECT_EQ(prompts.Shown()[0].style, dialogue::kYesNo);
    EXPECT_TRUE(RunInstances().empty());
    EXPECT_EQ(Stored("/a.xlsx", 0, 1, 1), 10);
    EXPECT_EQ(form->MousePointer(), convert::kPointerDefault);
}

TEST_F(Form1Run, BlockScopeAsksForEveryFile) {
    AddBook("/a.xlsx");
    AddBook("/b.xlsx");
    AddBook("/c.xlsx");
    Choose("Option5");
    host.QueueInputBoxAnswer(Highlight("One", {1, 1, 1, 1}));
    host.QueueInputBoxAnswer({});
    host.QueueInputBoxAnswer(Highlight("Two", {1, 1, 3, 3}));
    StartConverting();
    EXPECT_EQ(prompts.MessageTexts(), (Texts{"You did not select a range. Please try again.", "Done."}));
    EXPECT_EQ(host.InputBoxPrompts(), Texts(3, "Highlight a block of cells with mouse"));
    EXPECT_EQ(Stored("/a.xlsx", 0, 1, 1), 25.4);
    EXPECT_EQ(Stored("/b.xlsx", 0, 1, 1), 10);
    EXPECT_EQ(Stored("/c.xlsx", 1, 2, 2), 25.4);
    EXPECT_EQ(Stored("/c.xlsx", 0, 1, 1), 10);
    for (const auto& instance : RunInstances()) {
        EXPECT_TRUE(instance->WasShown());
        EXPECT_TRUE(instance->HasQuit());
    }
}

TEST_F(Form1Run, AFileThatCannotBeOpenedIsReportedOnceAndTheRunGoesOn) {
    List().Append("/gone.xlsx");
    AddBook("/a.xlsx");
    StartConverting();
    auto texts = prompts.MessageTexts();
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0].rfind("'/gone.xlsx'", 0), 0u) << texts[0];
    EXPECT_NE(texts[0].find("\r\nin Quorvane2021/08/31.Form1.PushButton2_Click at line 114"), std::string::npos);
    EXPECT_EQ(prompts.Shown()[0].title, "Application Error");
    EXPECT_EQ(texts[1], "Done.");
    EXPECT_EQ(Stored("/a.xlsx", 0, 1, 1), 25.4);
    EXPECT_EQ(host.Store().SaveCount("/a.xlsx"), 1);
    for (const auto& instance : RunInstances()) {
        EXPECT_TRUE(instance->HasQuit());
    }
}

TEST_F(Form1Run, AFailingConversionLeavesTheFileAsItWas) {
    AddBook("/a.xlsx");
    AddBook("/b.xlsx");
    host.Store().FailWrite("/a.xlsx", "Two", 2, 2, host::Failure(host::errors::kHostError, "The cell is locked."));
    StartConverting();
    auto texts = prompts.MessageTexts();
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_NE(texts[0].find("/a.xlsx"), std::string::npos) << texts[0];
    EXPECT_NE(texts[0].find("The cell is locked."), std::string::npos) << texts[0];
    EXPECT_EQ(texts[1], "Done.");
    EXPECT_EQ(host.Store().SaveCount("/a.xlsx"), 0);
    EXPECT_EQ(Stored("/a.xlsx", 0, 1, 1), 10) << "the sheet converted before the failure is not saved";
    EXPECT_EQ(Stored("/b.xlsx", 0, 1, 1), 25.4);
    EXPECT_TRUE(RunInstances()[0]->HasQuit());
}

TEST_F(Form1Run, NoConversionSelectedOpensAndSavesEveryFileUnchanged) {
    settings.values["Combo"] = "Furlong To Fathom";
    SetUp();
    AddBook("/a.xlsx");
    StartConverting();
    EXPECT_EQ(Stored("/a.xlsx", 0, 1, 1), 10);
    EXPECT_EQ(prompts.MessageTexts(), Texts{"Done."});
}

TEST_F(Form1Run, ClearListDuringTheRunIsRefused) {
    AddBook("/a.xlsx");
    AddBook("/b.xlsx");
    prompts.OnShow([&](const testing_support::ShownBox&) {
        Find<QPushButton>("PushButton7")->click();
        form->FileList()->DblClick();
    });
    List().setCurrentItem(List().topLevelItem(0));
    StartConverting();
    EXPECT_EQ(Rows(), (std::vector<std::string>{"/a.xlsx", "/b.xlsx"}));
}

}  // namespace
