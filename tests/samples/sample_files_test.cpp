/*
 * Tests how the program records the files in its Samples folder into a scrambled "Snapshot"
 * setting at startup, and how it later loads those recorded paths into the window's file list and
 * asks whether to open the folder. RecordSamplesAtStartup must run before LoadSamples for any rows
 * to appear, because loading reads only the stored record and skips files that no longer exist.
 * The fixture shares one settings store, one prompt script and one list across both calls. Its
 * fakes count snapshot writes and can make reads, one write or appends from a chosen row fail, so
 * failures can be followed into the reporting procedure's messages.
 */
#include "samples/sample_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "samples/path_exists.h"
#include "samples/scramble.h"
#include "support/scripted_prompts.h"
#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using dialogue::kSettingSnapshot;
using testing_support::ScriptedPrompts;

// The file list as the window keeps it; Append can be made to fail from a given row on.
class RowList : public filelist::VectorFileList {
public:
    // Count()+1 is the number the new row would get. With failFromRow 2, the first append (0+1 <
    // 2) succeeds and the second (1+1 >= 2) throws, which leaves one row. A value of 0 turns the
    // failure off.
    void Append(const std::string& path) override {
        if (failFromRow > 0 && Count() + 1 >= failFromRow) {
            throw host::Failure(host::errors::kOverflow, "Overflow");
        }
        VectorFileList::Append(path);
    }

    int32_t failFromRow = 0;
};

// Counts writes of "Snapshot" and can fail reads of it or its first write.
class WatchedSettings : public dialogue::MemorySettings {
public:
    // Only the snapshot key fails, so other settings, such as the scramble key, can still be read.
    std::string Read(const std::string& key, const std::string& defaultValue) const override {
        if (failReads && key == kSettingSnapshot) {
            throw host::Failure(host::errors::kPermissionDenied, "Permission denied");
        }
        return MemorySettings::Read(key, defaultValue);
    }
    // A failing write clears its own flag, so only the first snapshot write fails. It is not
    // counted, because the throw comes before the counter.
    void Write(const std::string& key, const std::string& value) override {
        if (key == kSettingSnapshot && failNextWrite) {
            failNextWrite = false;
            throw host::Failure(host::errors::kPermissionDenied, "Permission denied");
        }
        // The bool adds 1 for a snapshot write and 0 for any other key.
        snapshotWrites += key == kSettingSnapshot;
        MemorySettings::Write(key, value);
    }

    int snapshotWrites = 0;
    bool failReads = false;
    bool failNextWrite = false;
};

// Lets a comparison ignore the order in which files were recorded.
std::vector<std::string> Sorted(std::vector<std::string> texts) {
    std::sort(texts.begin(), texts.end());
    return texts;
}

// Splits on '|' and keeps empty parts, so "a|b" gives {"a", "b"} and an empty text gives one empty
// string.
std::vector<std::string> Split(const std::string& text) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (size_t bar; (bar = text.find('|', start)) != std::string::npos; start = bar + 1) {
        parts.push_back(text.substr(start, bar - start));
    }
    parts.push_back(text.substr(start));
    return parts;
}

// A temporary program folder, removed afterwards.
class SampleFiles : public ::testing::Test {
protected:
    // Puts a file into the Samples folder and answers its full path.
    std::string AddSample(const std::string& name, const std::string& folder = {}) {
        // An explicit folder replaces the program folder; only the non-Latin test uses this. Each
        // sample holds only the bytes "PK".
        fs::path samples = fs::path(folder.empty() ? programFolder : folder) / "Samples";
        fs::create_directories(samples);
        std::ofstream(samples / name) << "PK";
        return (samples / name).string();
    }
    // Unscrambles with the default key. This only fits tests that set no key.
    std::string RecordedText() const { return samples::Unscramble(settings.Read(kSettingSnapshot, "")); }
    // The callback records the folder instead of opening it, so tests can check Yes against No.
    void Load() {
        samples::LoadSamples(list, prompts, settings, programFolder,
                             [this](const std::string& folder) { opened.push_back(folder); });
    }

    testing_support::TempFolder programTree;
    // It is declared after programTree so that member initialisation reads the path of a folder
    // that already exists. Tests may reassign it afterwards.
    std::string programFolder = programTree.Path();
    WatchedSettings settings;
    ScriptedPrompts prompts;
    RowList list;
    std::vector<std::string> opened;
};

// The hidden file is recorded but the file in the sub-folder is not. The raw setting must not
// contain "Samples", so the paths are not stored as plain text.
TEST_F(SampleFiles, FirstStartRecordsEveryFileOfTheSamplesFolderScrambled) {
    std::vector<std::string> paths = {AddSample("Cut list.xlsx"), AddSample("Weights.xlsx"), AddSample(".hidden.xlsx")};
    fs::create_directories(programFolder + "/Samples/Old");
    AddSample("Old/inside a sub-folder.xlsx");

    samples::RecordSamplesAtStartup(programFolder, settings);

    std::string stored = settings.Read(kSettingSnapshot, "");
    EXPECT_EQ(stored.find("Samples"), std::string::npos) << "stored in the clear";
    EXPECT_EQ(Sorted(Split(RecordedText())), Sorted(paths));
    EXPECT_EQ(paths[0], programFolder + "/Samples/Cut list.xlsx");
    EXPECT_EQ(settings.snapshotWrites, 1) << "the second check finds the record";
}

// Answering No lets the load add the row without opening the folder.
TEST_F(SampleFiles, KeyFromTheSettingsScramblesTheRecordAndLoadsIt) {
    std::string sample = AddSample("Cut list.xlsx");
    settings.values[dialogue::kSettingScrambleKey] = "vellichor";

    samples::RecordSamplesAtStartup(programFolder, settings);
    prompts.QueueAnswer(dialogue::Answer::No);
    Load();

    std::string stored = settings.Read(kSettingSnapshot, "");
    EXPECT_EQ(samples::Unscramble(stored, "vellichor"), sample);
    EXPECT_NE(samples::Unscramble(stored), sample) << "scrambled with the built-in default, not the setting";
    EXPECT_EQ(list.rows, std::vector<std::string>{sample});
}

TEST_F(SampleFiles, LaterStartsLeaveTheRecordAsItIs) {
    AddSample("a.xlsx");
    std::string deleted = AddSample("b.xlsx");
    AddSample("c.xlsx");
    samples::RecordSamplesAtStartup(programFolder, settings);
    std::string first = settings.Read(kSettingSnapshot, "");

    fs::remove(deleted);
    AddSample("added later.xlsx");
    samples::RecordSamplesAtStartup(programFolder, settings);

    EXPECT_EQ(settings.Read(kSettingSnapshot, ""), first);
    EXPECT_EQ(settings.snapshotWrites, 1);
}

// Each iteration resets the settings. An empty record is written by both checks at every start, so
// a sample that arrives later is recorded at the next start.
TEST_F(SampleFiles, WithoutSamplesTheRecordStaysEmptyAndIsTakenAgain) {
    for (bool folderExists : {false, true}) {
        SCOPED_TRACE(folderExists ? "empty Samples folder" : "no Samples folder");
        if (folderExists) {
            fs::create_directories(programFolder + "/Samples");
        }
        settings = WatchedSettings();
        samples::RecordSamplesAtStartup(programFolder, settings);
        EXPECT_EQ(settings.values.at(kSettingSnapshot), "");
        EXPECT_EQ(settings.snapshotWrites, 2) << "both checks take the list";
        samples::RecordSamplesAtStartup(programFolder, settings);
        EXPECT_EQ(settings.snapshotWrites, 4) << "and again at the next start";
    }
    std::string path = AddSample("arrived later.xlsx");
    samples::RecordSamplesAtStartup(programFolder, settings);
    EXPECT_EQ(RecordedText(), path);
}

TEST_F(SampleFiles, StartUpReportsAFailedCheckAndGoesOnWithTheNext) {
    std::string path = AddSample("a.xlsx");
    settings.failNextWrite = true;
    dialogue::ReportingProcedure formLoad(prompts, dialogue::kContextFormLoad);
    samples::RecordSamplesAtStartup(programFolder, settings, formLoad, 106);
    EXPECT_EQ(prompts.MessageTexts(), std::vector<std::string>{dialogue::ApplicationErrorText(
                                          "Permission denied", dialogue::kContextFormLoad, 106)});
    EXPECT_EQ(RecordedText(), path) << "the second check took the list";

    // A failing read counts as empty: the list is taken (and fails to be read back, twice).
    prompts.ClearShown();
    WatchedSettings unreadable;
    unreadable.failReads = true;
    samples::RecordSamplesAtStartup(programFolder, unreadable, formLoad, 106);
    EXPECT_EQ(unreadable.snapshotWrites, 2);
    EXPECT_EQ(prompts.MessageTexts(),
              (std::vector<std::string>{
                  dialogue::ApplicationErrorText("Permission denied", dialogue::kContextFormLoad, 106),
                  dialogue::ApplicationErrorText("Permission denied", dialogue::kContextFormLoad, 108)}));
}

// The second load finds its rows already listed and adds nothing, but it still asks the question.
TEST_F(SampleFiles, LoadingTwiceListsEachSampleOnce) {
    AddSample("a.xlsx");
    AddSample("b.xlsx");
    AddSample("c.xlsx");
    samples::RecordSamplesAtStartup(programFolder, settings);
    Load();
    Load();
    EXPECT_EQ(list.rows, Split(RecordedText())) << "recorded order, each once";
    EXPECT_EQ(list.rows.size(), 3u);
    EXPECT_EQ(prompts.MessageTexts(),
              (std::vector<std::string>{samples::kOpenSamplesQuestion, samples::kOpenSamplesQuestion}));
}

// A row is matched only when the whole path is equal, so the upper-cased row does not stop
// "upper.xlsx" from being appended. Existing rows stay first, and the deleted file is skipped
// without a message.
TEST_F(SampleFiles, DeletedSampleIsSkippedAndCaseDifferentRowIsNoMatch) {
    std::string kept = AddSample("kept.xlsx");
    std::string deleted = AddSample("deleted.xlsx");
    std::string upper = AddSample("upper.xlsx");
    samples::RecordSamplesAtStartup(programFolder, settings);
    fs::remove(deleted);
    std::string upperCased = programFolder + "/SAMPLES/upper.xlsx";
    list.rows = {upperCased, kept};

    Load();

    EXPECT_EQ(list.rows, (std::vector<std::string>{upperCased, kept, upper}));
    EXPECT_EQ(prompts.MessageTexts(), std::vector<std::string>{samples::kOpenSamplesQuestion}) << "no other message";
}

// The question is asked for an empty record, for text that is not a scrambled list, and for a
// scrambled path that does not exist.
TEST_F(SampleFiles, QuestionIsAskedEvenWhenNothingIsAdded) {
    for (std::string stored : {std::string(), std::string("not a scrambled list|x"), samples::Scramble("/nowhere")}) {
        SCOPED_TRACE(stored);
        prompts.ClearShown();
        settings.values[kSettingSnapshot] = stored;
        Load();
        EXPECT_TRUE(list.rows.empty());
        ASSERT_EQ(prompts.Shown().size(), 1u);
        EXPECT_EQ(prompts.Shown()[0].text,
                  "Would you like this software to open the folder where these sample files are stored (so that you "
                  "can view them before working with them)?");
        EXPECT_EQ(prompts.Shown()[0].style, dialogue::kYesNo);
        EXPECT_EQ(prompts.Shown()[0].title, prompts.ShortTitle());
    }
}

TEST_F(SampleFiles, YesOpensTheSamplesFolderAndNoDoesNot) {
    prompts.QueueAnswer(dialogue::Answer::No);
    Load();
    EXPECT_TRUE(opened.empty());
    prompts.QueueAnswer(dialogue::Answer::Yes);
    Load();
    // The opened folder ends with a slash.
    EXPECT_EQ(opened, std::vector<std::string>{programFolder + "/Samples/"});
}

TEST_F(SampleFiles, FailureWhileLoadingEndsTheCommandAndKeepsEarlierRows) {
    AddSample("a.xlsx");
    AddSample("b.xlsx");
    samples::RecordSamplesAtStartup(programFolder, settings);
    list.failFromRow = 2;
    dialogue::ReportingProcedure pushButton4(prompts, dialogue::kContextPushButton4);
    pushButton4.Line(100, [&] { Load(); });
    EXPECT_EQ(list.rows, std::vector<std::string>{Split(RecordedText())[0]});
    EXPECT_EQ(prompts.MessageTexts(),
              std::vector<std::string>{dialogue::ApplicationErrorText("Overflow", dialogue::kContextPushButton4, 100)})
        << "no question after the failure";
}

// Greek and Japanese folder and file names must pass through scrambling and unscrambling byte for
// byte.
TEST_F(SampleFiles, NonLatinProgramFolderComesBackExactly) {
    std::string folder = programFolder + "/Προγράμματα/ツール";
    std::string path = AddSample("長さ (ίντσες).xlsx", folder);
    programFolder = folder;
    samples::RecordSamplesAtStartup(programFolder, settings);
    Load();
    EXPECT_EQ(list.rows, std::vector<std::string>{path});
}

// A file and a folder both count as existing. A missing path, an empty path and a dangling
// symbolic link do not.
TEST_F(SampleFiles, PathExistsWhenItsTimeCanBeRead) {
    std::string file = AddSample("a.xlsx");
    fs::path dangling = fs::path(programFolder) / "dangling";
    fs::create_symlink(fs::path(programFolder) / "no such target", dangling);

    EXPECT_TRUE(samples::PathExists(file));
    EXPECT_TRUE(samples::PathExists(programFolder));
    EXPECT_FALSE(samples::PathExists(file + "-missing"));
    EXPECT_FALSE(samples::PathExists(""));
    EXPECT_FALSE(samples::PathExists(programFolder + std::string("\0/junk", 6))) << "cut short at the NUL";
    EXPECT_FALSE(samples::PathExists(dangling.string()));
}

// The built program's own Samples folder: the generated workbooks, recorded and loaded.
TEST(BuiltProgramFolder, HoldsTheSampleWorkbooksAndLoadsThem) {
    // The build and source folders come from compile-time macros. Every source sample must exist
    // in the build's Samples folder with identical bytes.
    fs::path built = fs::path(QUORVANE_PROGRAM_BUILD_DIR) / "Samples";
    fs::path source = fs::path(QUORVANE_SOURCE_DIR) / "Samples";
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(source)) {
        names.push_back(entry.path().filename().string());
        std::ifstream a(entry.path(), std::ios::binary), b(built / entry.path().filename(), std::ios::binary);
        ASSERT_TRUE(b) << entry.path().filename();
        // The four-iterator std::equal also fails when the lengths differ. Binary streams keep the
        // bytes unchanged.
        EXPECT_TRUE(std::equal(std::istreambuf_iterator<char>(a), {}, std::istreambuf_iterator<char>(b), {}))
            << entry.path().filename();
    }
    EXPECT_GE(names.size(), 3u);
    EXPECT_LE(names.size(), 5u);

    dialogue::MemorySettings settings;
    ScriptedPrompts prompts;
    RowList list;
    samples::RecordSamplesAtStartup(QUORVANE_PROGRAM_BUILD_DIR, settings);
    // This uses the plain MemorySettings and a callback that does nothing, and expects every built
    // sample to be listed once.
    samples::LoadSamples(list, prompts, settings, QUORVANE_PROGRAM_BUILD_DIR, [](const std::string&) {});
    std::vector<std::string> expected;
    for (const std::string& name : names) {
        expected.push_back((built / name).string());
    }
    EXPECT_EQ(Sorted(list.rows), Sorted(expected));
}

}  // namespace
