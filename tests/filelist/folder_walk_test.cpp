#include <gtest/gtest.h>

#include "dialogue/reporting.h"
#include "filelist/add_folder.h"
#include "filelist/folder_fixture.h"
#include "support/scripted_prompts.h"

namespace {

using namespace filelist;
using folder_testing::TempTree;
using folder_testing::TestFileSystem;
using testing_support::ScriptedPrompts;
using Folders = std::vector<std::string>;

class FolderWalkTest : public ::testing::Test {
protected:
    TempTree tree;
    TestFileSystem fs;
    ScriptedPrompts prompts;
    int events = 0;

    // Not a std::exception, so that no handler of the walk stops it: a walk that runs away (a link
    // loop followed for ever) ends the test instead of hanging it.
    struct RunawayWalk {};

    // Walks the tree from start (relative, "" for the root), answering paths relative to the tree.
    Folders Walk(const std::string& start = "") {
        Folders folders{start.empty() ? tree.Root() + "/" : tree / start + "/"};
        GetSubDirectories2016(folders, true,
                              {prompts,
                               [this] {
                                   if (++events > 10000) {
                                       throw RunawayWalk();
                                   }
                               },
                               fs});
        for (std::string& folder : folders) {
            EXPECT_EQ(folder.rfind(tree.Root(), 0), 0u) << folder;
            folder.erase(0, tree.Root().size());
        }
        return folders;
    }
};

TEST_F(FolderWalkTest, BreadthFirstEachLevelInNameOrder) {
    tree.Folder("A/C");
    tree.Folder("b/D");
    tree.Folder("A/C/E");
    tree.File("A/file.xlsx");
    EXPECT_EQ(Walk(), (Folders{"/", "/A/", "/b/", "/A/C/", "/b/D/", "/A/C/E/"}));
    EXPECT_GT(events, 0);
    EXPECT_TRUE(prompts.Shown().empty());

    Folders notRecursive{tree / "A/"};
    GetSubDirectories2016(notRecursive, false, {prompts, nullptr, fs});
    EXPECT_EQ(notRecursive, (Folders{tree / "A/", tree / "A/C/"}));
}

TEST_F(FolderWalkTest, DeepTreesPastTheOldPathLimitAreWalked) {
    std::string deep = std::string(120, 'a') + "/" + std::string(120, 'b') + "/" + std::string(120, 'c');
    tree.Folder(deep);
    tree.File(deep + "/book.xlsx");
    Folders folders = Walk();
    ASSERT_EQ(folders.size(), 4u);
    EXPECT_EQ(folders.back(), "/" + deep + "/");
}

TEST_F(FolderWalkTest, OddNamesAreNotFollowedButEveryScriptIs) {
    const std::string greek = "\xce\x95\xce\xbb\xce\xbb\xce\xb7\xce\xbd\xce\xb9\xce\xba\xce\xac";
    const std::string japanese = "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e";
    for (const std::string& name : {greek, japanese, std::string(".hidden"), std::string("tab\tname"),
                                    std::string("c1\xc2\x85"), std::string("what?"), std::string("bad\xff")}) {
        tree.Folder(name + "/below");
    }
    EXPECT_EQ(Walk(), (Folders{"/", "/.hidden/", "/" + greek + "/", "/" + japanese + "/", "/.hidden/below/",
                               "/" + greek + "/below/", "/" + japanese + "/below/"}));
}

TEST_F(FolderWalkTest, ALinkBackIntoTheWalkIsNotEnteredAgain) {
    TempTree outside;
    outside.Folder("X");
    tree.Folder("A/C");
    tree.Link("A/back", tree.Root());
    tree.Link("A/C/up", "..");
    tree.Link("L", "A");
    tree.Link("self", ".");
    tree.Link("out", outside.Root());
    EXPECT_EQ(Walk(), (Folders{"/", "/A/", "/out/", "/A/C/", "/out/X/"}));
}

TEST_F(FolderWalkTest, AnUnreadableFolderIsLeftOutSilently) {
    struct Case {
        std::string failing;
        int32_t number;
        Folders expected;
    };
    const Case cases[] = {
        {"", host::errors::kPermissionDenied, {}},
        {"", host::errors::kPathNotFound, {}},
        {"", 75, {"/"}},  // any other failure keeps the folder, without its sub-folders
        {"A", host::errors::kPermissionDenied, {"/", "/B/", "/B/D/"}},
        {"A", host::errors::kPathNotFound, {"/", "/B/", "/B/D/"}},
        {"A", 75, {"/", "/A/", "/B/", "/B/D/"}},
        {"A/C", host::errors::kPermissionDenied, {"/", "/A/", "/B/", "/B/D/"}},
    };
    tree.Folder("A/C/E");
    tree.Folder("B/D");
    for (const Case& c : cases) {
        fs = TestFileSystem();
        fs.FailListing(c.failing.empty() ? tree.Root() : tree / c.failing, host::Failure(c.number, "refused"));
        EXPECT_EQ(Walk(), c.expected) << c.failing << " " << c.number;
    }
    EXPECT_TRUE(prompts.Shown().empty());
}

TEST_F(FolderWalkTest, AFailureOutsideTheListingIsReportedAndTheWalkGoesOn) {
    tree.Folder("A");
    int calls = 0;
    Folders folders{tree.Root() + "/"};
    GetSubDirectories2016(folders, true,
                          {prompts,
                           [&] {
                               if (++calls == 1) {
                                   throw host::Failure(5, "Invalid procedure call");
                               }
                           },
                           fs});
    EXPECT_EQ(folders, (Folders{tree.Root() + "/", tree / "A/"}));
    EXPECT_EQ(prompts.MessageTexts(), (std::vector<std::string>{dialogue::ApplicationErrorText(
                                          "Invalid procedure call", dialogue::kContextGetSubDirectories, 100)}));
}

TEST_F(FolderWalkTest, ProtectedFoldersAreNotEnteredUnlessTheyAreTheRoot) {
    tree.Folder("Sys/below");
    tree.Folder("Alias/below");
    tree.Folder(".Hidden/below");
    fs.SetAttributes(tree / "Sys", 22);
    fs.SetAttributes(tree / "Alias", 1046);
    EXPECT_EQ(Walk(), (Folders{"/", "/.Hidden/", "/.Hidden/below/"}));

    // An entry folder stays in the list even when protected, but is not entered.
    EXPECT_EQ(Walk("Sys"), (Folders{"/Sys/"}));

    // The root is entered whatever its attributes.
    TestFileSystem rooted;
    rooted.RootAt(tree.Root());
    rooted.SetAttributes("", 22);
    Folders fromRoot{"//"};
    GetSubDirectories2016(fromRoot, true, {prompts, nullptr, rooted});
    EXPECT_EQ(fromRoot, (Folders{"//", "//.Hidden/", "//Alias/", "//Sys/", "//.Hidden/below/", "//Alias/below/",
                                 "//Sys/below/"}));
}

TEST_F(FolderWalkTest, ListFilesInFolderListsRegularFilesInNameOrder) {
    tree.File("b.xlsx");
    tree.File("A.XLSM");
    tree.File(".hidden.xlsx");
    tree.File("~$lock.xlsx");
    tree.File("notes.txt");
    tree.File("bad\xff.xlsx");
    tree.Folder("folder.xlsx");
    tree.Link("link.xlsx", "b.xlsx");
    tree.Link("dangling.xlsx", "missing.xlsx");
    tree.Pipe("pipe.xlsx");
    const Folders expected{".hidden.xlsx", "A.XLSM", "b.xlsx", "bad\xff.xlsx", "link.xlsx", "~$lock.xlsx"};
    EXPECT_EQ(ListFilesInFolder(tree.Root(), "*.xl*"), expected);
    EXPECT_EQ(ListFilesInFolder(tree.Root() + "/", "*.xl*"), expected);
    EXPECT_EQ(ListFilesInFolder(tree.Root(), "*.doc"), Folders{});
    EXPECT_EQ(ListFilesInFolder(tree / "missing", "*.*"), Folders{});
}

TEST_F(FolderWalkTest, AttributeWordsOfThisPlatform) {
    tree.File("plain.xlsx");
    tree.File(".hidden.xlsx");
    tree.File("ro.xlsx");
    tree.ReadOnly("ro.xlsx");
    tree.File(".ro.xlsx");
    tree.ReadOnly(".ro.xlsx");
    tree.Folder("dir");
    tree.Folder(".dir");
    tree.Link("file-link", "plain.xlsx");
    tree.Link(".file-link", "plain.xlsx");
    tree.Link("dir-link", "dir");
    tree.Link("dangling", "missing");
    tree.Pipe("pipe");
    struct Case {
        const char* name;
        int32_t attributes;
        bool isFile;
        bool isFolder;
    };
    const Case cases[] = {
        {"plain.xlsx", 32, true, false}, {".hidden.xlsx", 34, true, false}, {"ro.xlsx", 33, true, false},
        {".ro.xlsx", 35, true, false},   {"dir", 16, false, true},          {"dir/", 16, false, true},
        {".dir", 18, false, true},       {"file-link", 1056, true, false},  {".file-link", 1058, true, false},
        {"dir-link", 1040, false, true}, {"dir-link/", 1040, false, true},  {"dangling", 1024, false, false},
        {"pipe", 0, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RealFileSystem().Examine(tree / c.name).attributes, c.attributes) << c.name;
        EXPECT_EQ(IsExistingFile(tree / c.name), c.isFile) << c.name;
        EXPECT_EQ(IsFolder(tree / c.name), c.isFolder) << c.name;
    }
    EXPECT_FALSE(IsExistingFile(tree / "missing"));
    EXPECT_FALSE(IsFolder(tree / "missing"));
    EXPECT_FALSE(IsFolder(""));
    EXPECT_TRUE(RealFileSystem().IsRootFolder("/"));
    EXPECT_FALSE(RealFileSystem().IsRootFolder(tree.Root()));
}

}  // namespace
