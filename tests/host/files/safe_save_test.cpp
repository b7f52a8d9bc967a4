// The safe save every file format writes through, driven directly: the file at the path is always
// the old one or the complete new one, and nothing else is left in its folder.
#include "host/files/safe_save.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/temp_folder.h"
#include "support/test_files.h"

namespace {

using testing_support::ReadFile;
using testing_support::TempFolder;
using testing_support::WriteFile;

// Saves bytes over the opened file (or as a copy at copyPath) in pieces of 3 bytes.
void SaveAs(const host::OpenedFile& opened, const std::string& bytes, const std::string& copyPath = {},
            host::WriteFault fault = {}) {
    // The save counts as a copy whenever copyPath is given, even when it names the opened file;
    // that is how the copy test reaches its refusal.
    host::SafeSave save(opened, copyPath.empty() ? opened.Path() : copyPath, !copyPath.empty(), std::move(fault));
    save.Start();
    // Pieces of 3 bytes turn the 17 bytes of "new contents here" into six Append calls, so a write
    // fault can strike after earlier pieces were written.
    for (size_t at = 0; at < bytes.size(); at += 3) {
        save.Append(bytes.data() + at, std::min<size_t>(3, bytes.size() - at));
    }
    save.Finish();
}

// Returns the description of a Failure thrown by step, or "(no failure)", so a save that does not
// fail makes the find checks fail; other exceptions pass through.
std::string FailureText(const std::function<void()>& step) {
    try {
        step();
    } catch (const host::Failure& failure) {
        return failure.Description();
    }
    return "(no failure)";
}

TEST(SafeSave, ReplacesTheFileKeepingItsModeAndSavesThroughALink) {
    TempFolder folder;
    std::string target = folder / "book.bin";
    WriteFile(target, "old contents");
    chmod(target.c_str(), 0640);
    std::string link = folder / "link.bin";
    // The save goes through a symlink: the target must get the new bytes and the link must stay a
    // link.
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
    {
        host::OpenedFile opened(link);
        SaveAs(opened, "the new, longer contents");
    }
    EXPECT_EQ(ReadFile(target), "the new, longer contents");
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    struct stat st {};
    stat(target.c_str(), &st);
    // Only the permission bits are compared; the new file must keep the 0640 the old one had.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    // No temporary file may be left beside the two.
    EXPECT_EQ(folder.Files(), (std::vector<std::string>{"book.bin", "link.bin"}));
}

TEST(SafeSave, ACopyLeavesTheOriginalAndCannotReplaceIt) {
    TempFolder folder;
    std::string path = folder / "book.bin";
    WriteFile(path, "original");
    host::OpenedFile opened(path);
    SaveAs(opened, "copy", folder / "copy.bin");
    EXPECT_EQ(ReadFile(folder / "copy.bin"), "copy");
    EXPECT_EQ(ReadFile(path), "original");
    // A copy aimed at the path of the workbook it was opened from is refused, and the original
    // stays as it was.
    EXPECT_NE(FailureText([&] { SaveAs(opened, "x", path); }).find("cannot replace the workbook it is a copy of"),
              std::string::npos);
    EXPECT_EQ(ReadFile(path), "original");
}

TEST(SafeSave, AFailedWriteLeavesTheOriginalAndNothingElse) {
    TempFolder folder;
    std::string path = folder / "book.bin";
    WriteFile(path, "original");
    host::OpenedFile opened(path);
    for (uint64_t failAt : {0, 3, 9}) {
        std::string text = FailureText([&] {
            // The fault fails every write at or past failAt: 0 fails the first piece, 3 the
            // second, 9 a later one; each must say the disk is full, name the path and leave only
            // the original.
            SaveAs(opened, "new contents here", {}, [failAt](uint64_t offset, uint64_t) { return offset >= failAt; });
        });
        EXPECT_NE(text.find("the disk is full"), std::string::npos) << text;
        EXPECT_NE(text.find("\"" + path + "\""), std::string::npos) << text;
        EXPECT_EQ(ReadFile(path), "original");
        EXPECT_EQ(folder.Files(), std::vector<std::string>{"book.bin"});
    }
    // Abandoned midway, without Finish: nothing is left either.
    {
        // Leaving this block destroys the save without Finish; the original must stay and no
        // partial file may remain.
        host::SafeSave save(opened, path, false);
        save.Start();
        save.Append("partial", 7);
    }
    EXPECT_EQ(ReadFile(path), "original");
    EXPECT_EQ(folder.Files(), std::vector<std::string>{"book.bin"});
}

TEST(SafeSave, AFileSavedElsewhereAfterOpeningIsKept) {
    TempFolder folder;
    std::string path = folder / "book.bin";
    WriteFile(path, "original");
    host::OpenedFile opened(path);
    WriteFile(folder / "other.bin", "another program's version");
    // Another file renamed over the path after opening replaces the file under the open one; the
    // save must notice, refuse, and keep that other version.
    std::filesystem::rename(folder / "other.bin", path);
    std::string text = FailureText([&] { SaveAs(opened, "ours"); });
    EXPECT_NE(text.find("another program changed it"), std::string::npos) << text;
    EXPECT_EQ(ReadFile(path), "another program's version");
    EXPECT_EQ(folder.Files(), std::vector<std::string>{"book.bin"});
}

TEST(SafeSave, ReadOnlyFilesAndFoldersAreRefusedBeforeWriting) {
    TempFolder folder;
    std::string path = folder / "book.bin";
    WriteFile(path, "original");
    host::OpenedFile opened(path);
    // First the file, then the folder is made read-only; each must be refused before anything is
    // written, and each mode is put back before the next step.
    chmod(path.c_str(), 0444);
    EXPECT_NE(FailureText([&] { SaveAs(opened, "new"); }).find("is read-only"), std::string::npos);
    chmod(path.c_str(), 0644);
    chmod(folder.Path().c_str(), 0555);
    EXPECT_NE(FailureText([&] { SaveAs(opened, "new"); }).find("its folder"), std::string::npos);
    chmod(folder.Path().c_str(), 0755);
    EXPECT_EQ(ReadFile(path), "original");
}

}  // namespace
