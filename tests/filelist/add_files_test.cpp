#include "filelist/add_files.h"

#include <gtest/gtest.h>

#include "dialogue/reporting.h"
#include "filelist/folder_fixture.h"
#include "support/scripted_prompts.h"

namespace {

using namespace filelist;
using folder_testing::TempTree;
using folder_testing::TestFileSystem;
using folder_testing::VectorList;
using testing_support::ScriptedPrompts;
using Rows = std::vector<std::string>;
using namespace std::string_literals;

class AddFilesTest : public ::testing::Test {
protected:
    TempTree tree;
    TestFileSystem fs;
    VectorList list;
    ScriptedPrompts prompts;
    dialogue::MemorySettings settings;
    std::vector<int> pointers;
    ListServices services{list, prompts, settings, [this](int pointer) { pointers.push_back(pointer); }, nullptr, fs};

    // Rows below the tree, relative to it.
    Rows Relative() const {
        Rows rows;
        for (const std::string& row : list.rows) {
            rows.push_back(row.rfind(tree.Root(), 0) == 0 ? row.substr(tree.Root().size()) : row);
        }
        return rows;
    }

    // A tree with the cases of the file rule: hidden files the owner may write count as archived
    // and hidden (34) and are left out; read-only and linked hidden files are not 34 and are added.
    void MakeRuleTree() {
        tree.File("a.xlsx");
        tree.File("b.XLSM");
        tree.File("c.txt");
        tree.File("README");
        tree.File("~$a.xlsx");
        tree.File(".hidden.xlsx");
        tree.File(".ro.xlsx");
        tree.ReadOnly(".ro.xlsx");
        tree.File("ro.xlsx");
        tree.ReadOnly("ro.xlsx");
        tree.Link(".link.xlsx", "a.xlsx");
        tree.Pipe("pipe.xlsx");
        tree.File("A/d.xls");
        tree.File("A/C/f.xlsb");
        tree.File("B/e.xlsx");
        tree.File("B/~e.xlsx");
    }
};

TEST_F(AddFilesTest, ScanCancelledAtTheInputBoxChangesNothing) {
    for (const char* stored : {"", "csv"}) {
        settings.values.clear();
        if (*stored) {
            settings.Write(dialogue::kSettingExtension, stored);
        }
        settings.Write(dialogue::kSettingLastFolder, "/old");
        const auto before = settings.values;
        prompts.ClearShown();
        AddAllExcelFilesInFolder(services);
        ASSERT_EQ(prompts.Shown().size(), 1u);
        EXPECT_EQ(prompts.Shown()[0].kind, "input");
        EXPECT_EQ(
            prompts.Shown()[0].text,
            "Enter file extension to load:\r\r(* for all files, txt for all txt files, doc for all doc files, etc.)");
        EXPECT_EQ(prompts.Shown()[0].title, prompts.ShortTitle());
        EXPECT_EQ(prompts.Shown()[0].defaultAnswer, *stored ? stored : "xl*");
        EXPECT_EQ(settings.values, before);
    }
    EXPECT_TRUE(list.rows.empty());
    EXPECT_TRUE(pointers.empty());
}

TEST_F(AddFilesTest, ScanCancelledAtThePickerKeepsTheNewExtension) {
    settings.Write(dialogue::kSettingLastFolder, tree.Root());
    prompts.QueueInput("txt");
    AddAllExcelFilesInFolder(services);
    ASSERT_EQ(prompts.Shown().size(), 2u);
    EXPECT_EQ(prompts.Shown()[1].kind, "folder");
    EXPECT_EQ(prompts.Shown()[1].text, "Please select folder:");
    EXPECT_EQ(prompts.Shown()[1].defaultAnswer, tree.Root());
    EXPECT_EQ(settings.values, (std::map<std::string, std::string>{{"Extension", "txt"}, {"LastFolder", tree.Root()}}));
    EXPECT_TRUE(list.rows.empty());
    EXPECT_TRUE(pointers.empty());

    prompts.ClearShown();
    AddAllExcelFilesInFolder(services);
    EXPECT_EQ(prompts.Shown()[0].defaultAnswer, "txt");
}

TEST_F(AddFilesTest, ScanAddsTheTreeFolderByFolderUnderTheBusyPointer) {
    MakeRuleTree();
    prompts.QueueInput("xl*");
    prompts.QueueFolder(tree.Root());
    AddAllExcelFilesInFolder(services);
    EXPECT_EQ(Relative(), (Rows{"/.link.xlsx", "/.ro.xlsx", "/a.xlsx", "/b.XLSM", "/ro.xlsx", "/A/d.xls", "/B/e.xlsx",
                                "/A/C/f.xlsb"}));
    EXPECT_EQ(settings.values, (std::map<std::string, std::string>{{"Extension", "xl*"}, {"LastFolder", tree.Root()}}));
    EXPECT_EQ(pointers, (std::vector<int>{11, 0}));
    EXPECT_EQ(prompts.MessageTexts(), Rows{});

    // Nothing checks for rows already there.
    prompts.QueueInput("xl*");
    prompts.QueueFolder(tree.Root());
    AddAllExcelFilesInFolder(services);
    EXPECT_EQ(list.rows.size(), 16u);
}

TEST_F(AddFilesTest, ScanMatchesTheTypedExtension) {
    MakeRuleTree();
    const std::pair<const char*, Rows> cases[] = {
        {"*",
         {"/.link.xlsx", "/.ro.xlsx", "/a.xlsx", "/b.XLSM", "/c.txt", "/README", "/ro.xlsx", "/A/d.xls", "/B/e.xlsx",
          "/A/C/f.xlsb"}},
        {"TXT", {"/c.txt"}},
        {"xlsx", {"/.link.xlsx", "/.ro.xlsx", "/a.xlsx", "/ro.xlsx", "/B/e.xlsx"}},
        {"doc", {}},
    };
    for (const auto& [extension, expected] : cases) {
        list.rows.clear();
        prompts.QueueInput(extension);
        prompts.QueueFolder(tree.Root());
        AddAllExcelFilesInFolder(services);
        EXPECT_EQ(Relative(), expected) << extension;
    }
}

TEST_F(AddFilesTest, ScanOfTheRootJoinsWithOneSeparator) {
    tree.File("a.xlsx");
    tree.File("A/b.xlsx");
    fs.RootAt(tree.Root());
    prompts.QueueInput("xl*");
    prompts.QueueFolder("/");
    AddAllExcelFilesInFolder(services);
    EXPECT_EQ(list.rows, (Rows{"/a.xlsx", "/A/b.xlsx"}));
}

TEST_F(AddFilesTest, NamesThatAreNotUtf8PassThroughUnchanged) {
    const std::string greek = "\xce\x95\xce\xbb\xce\xbb\xce\xb7\xce\xbd\xce\xb9\xce\xba\xce\xac";
    tree.File(greek + "/bad\xff\xfe.xlsx");
    tree.File("\xe6\x97\xa5\xe6\x9c\xac.xlsx");
    prompts.QueueInput("xlsx");
    prompts.QueueFolder(tree.Root());
    AddAllExcelFilesInFolder(services);
    EXPECT_EQ(Relative(), (Rows{"/\xe6\x97\xa5\xe6\x9c\xac.xlsx", "/" + greek + "/bad\xff\xfe.xlsx"}));

    list.rows.clear();
    AddDroppedPaths(services, {tree / greek});
    EXPECT_EQ(Relative(), (Rows{"/" + greek + "/bad\xff\xfe.xlsx"}));
}

TEST_F(AddFilesTest, DialogAnswers) {
    const std::pair<std::string, Rows> cases[] = {
        {std::string("/data//one book.xlsx"), {"/data//one book.xlsx"}},  // one file: exactly as answered
        {"/data\0a.xlsx\0b.xlsm\0c.xls"s, {"/data/a.xlsx", "/data/b.xlsm", "/data/c.xls"}},
        {"/\0a.xlsx\0b.xlsx"s, {"/a.xlsx", "/b.xlsx"}},
        {std::string(), {}},
    };
    for (const auto& [answer, expected] : cases) {
        list.rows.clear();
        prompts.ClearShown();
        prompts.QueueFiles(answer);
        AddExcelFiles(services);
        EXPECT_EQ(list.rows, expected);
        ASSERT_EQ(prompts.Shown().size(), 1u);
        EXPECT_EQ(prompts.Shown()[0].kind, "files");
        EXPECT_EQ(prompts.Shown()[0].text, "Add File(s) - Hold Ctrl to select multiple files");
        EXPECT_EQ(prompts.Shown()[0].defaultAnswer,
                  "Excel Files (*.xl*)|*.xl*|Spreadsheets (*.xl* *.ods *.ots)|*.xl*;*.ods;*.ots|"
                  "OpenDocument Spreadsheets (*.ods)|*.ods|");
        EXPECT_EQ(prompts.Shown()[0].style, 30000);
    }
}

TEST_F(AddFilesTest, DialogFailures) {
    prompts.QueueFiles(host::Failure(host::errors::kTooManyFiles, "The file name buffer is too small"));
    AddExcelFiles(services);
    EXPECT_TRUE(list.rows.empty());
    ASSERT_EQ(prompts.Shown().size(), 2u);
    EXPECT_EQ(prompts.Shown()[1].text,
              "You've selected too many files to add.\r\rPlease try adding via the \"Add All\" button.");
    EXPECT_EQ(prompts.Shown()[1].style, 0);
    EXPECT_EQ(prompts.Shown()[1].title, prompts.ShortTitle());

    prompts.ClearShown();
    prompts.QueueFiles(host::Failure(32755, "Dialog failed"));
    AddExcelFiles(services);
    EXPECT_EQ(prompts.MessageTexts(),
              Rows{dialogue::ApplicationErrorText("Dialog failed", dialogue::kContextPushButton1, 100)});
    EXPECT_EQ(prompts.Shown()[1].title, dialogue::kApplicationErrorTitle);
    EXPECT_TRUE(list.rows.empty());
}

TEST_F(AddFilesTest, DropAddsFilesAsTheyAreAndFoldersAsTheirTrees) {
    tree.File("book.xlsx");
    tree.File("notes.txt");
    tree.File("D/a.doc");
    tree.File("D/README");
    tree.File("D/~$a.doc");
    tree.File("D/.hidden");
    tree.File("D/.ro");
    tree.ReadOnly("D/.ro");
    tree.File("D/sub/x.bin");
    AddDroppedPaths(services, {tree / "notes.txt", tree / "D", "", tree / "missing.xlsx", tree / "book.xlsx"});
    EXPECT_EQ(Relative(),
              (Rows{"/notes.txt", "/D/.ro", "/D/a.doc", "/D/README", "/D/sub/x.bin", "/missing.xlsx", "/book.xlsx"}));
    EXPECT_TRUE(pointers.empty());
    EXPECT_TRUE(prompts.Shown().empty());
}

TEST_F(AddFilesTest, OnlyDragsOfFilesAreAccepted) {
    const std::pair<std::vector<std::string>, bool> cases[] = {
        {{"text/uri-list"}, true},
        {{"text/plain", "text/uri-list"}, true},
        {{"text/plain"}, false},
        {{"text/html", "text/plain;charset=utf-8"}, false},
        {{"application/x-qabstractitemmodeldatalist"}, false},
        {{}, false},
    };
    for (const auto& [formats, accepted] : cases) {
        EXPECT_EQ(AcceptsDrop(formats), accepted) << (formats.empty() ? "" : formats.back());
    }
}

}  // namespace
