// quorvane-convert and its run history, as a user runs it: every run can be undone, byte for
// byte, as long as the files hold what the run wrote; a file converted twice is caught.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "history/history_fixture.h"
#include "history/journal.h"
#include "history/sha256.h"
#include "support/temp_folder.h"
#include "support/test_files.h"

namespace history_test {
namespace {

namespace fs = std::filesystem;
using testing_support::ProgramOutcome;
using testing_support::ReadFile;
using testing_support::WriteFile;

// The conversion used by most runs here. Journals and warnings quote this exact name.
constexpr char kInchToCentimeter[] = "Inch To Centimeter";

class HistoryProgram : public HistoryTest {
protected:
    ProgramOutcome Run(std::vector<std::string> arguments) {
        // Prepended so tests pass only the files and extra options. Options given later by a test
        // still follow these.
        arguments.insert(arguments.begin(), {"-c", kInchToCentimeter, "-j", "1"});
        return Convert(arguments);
    }
    // The run's id is the last component of its folder path, which is the form "--undo=" takes.
    std::string RunId(const std::string& folder) const { return folder.substr(folder.rfind('/') + 1); }
};

TEST_F(HistoryProgram, RunAndUndoLeaveEveryFormatByteIdentical) {
    std::vector<std::string> paths;
    for (const char* name : {"book.xlsx", "book.xlsm", "book.xlsb", "book.xls", "book.ods"}) {
        paths.push_back(files / name);
        WriteBook(paths.back());
    }
    // Snapshot by name before the run; the same map must come back after the undo.
    auto before = Contents(files.Path());

    ProgramOutcome run = Run(paths);
    ASSERT_EQ(run.exit, 0) << run.err;
    EXPECT_EQ(run.err, "");
    auto converted = Contents(files.Path());
    for (const auto& [name, bytes] : before) {
        // Every format must actually change, or the later byte-identical undo would prove nothing.
        EXPECT_NE(converted[name], bytes) << name << " was not converted";
    }
    ASSERT_EQ(RunFolders().size(), 1u);
    std::string folder = RunFolders()[0];
    struct stat status {};
    ASSERT_EQ(stat(folder.c_str(), &status), 0);
    // Only the mode's permission bits are compared. Both the run folder and the runs folder must
    // be owner-only.
    EXPECT_EQ(status.st_mode & 0777, 0700u);
    ASSERT_EQ(stat(Runs().c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0700u);
    nlohmann::json journal = Journal(folder);
    EXPECT_EQ(journal["conversion"], kInchToCentimeter);
    EXPECT_EQ(journal["scope"], "workbook");
    ASSERT_EQ(journal["files"].size(), paths.size());
    for (const auto& file : journal["files"]) {
        // Journal paths are absolute, so the files folder and its slash are cut off to get the
        // Contents key.
        std::string name = file["path"].get<std::string>().substr(files.Path().size() + 1);
        EXPECT_EQ(file["kept_as"], "hard link") << name;  // the history is on the same file system
        EXPECT_EQ(ReadFile(folder + "/" + file["kept"].get<std::string>()), before[name]) << name;
        EXPECT_EQ(file["original"]["size"], before[name].size());
        EXPECT_EQ(file["written"]["size"], converted[name].size());
    }

    // "--undo" with no id undoes the newest run, the only one here.
    ProgramOutcome undo = Convert({"--undo"});
    EXPECT_EQ(undo.exit, 0) << undo.err;
    EXPECT_EQ(undo.err, "");
    EXPECT_EQ(Contents(files.Path()), before);
}

TEST_F(HistoryProgram, TheJournalHoldsTheHashesOfLargeAndSmallFilesAlike) {
    // A large file's old bytes are hashed on a thread of their own while its new ones are made,
    // and its new ones while they are flushed; a small file's after, on one thread. Each format
    // says on its own that a save is coming.
    std::map<std::string, int> rows{
        {"large.xls", 20000}, {"larger.xls", 30000}, {"small.xls", 0}, {"large.xlsx", 60000}, {"large.ods", 60000}};
    std::map<std::string, std::string> before;
    std::vector<std::string> paths;
    for (const auto& [name, count] : rows) {
        std::string path = files / name;
        // A count of 0 means WriteBook's default of 20 rows, giving the one small file.
        before[name] = count > 0 ? WriteBook(path, count) : WriteBook(path);
        if (count > 0) {
            // 1 << 20 is 1 MiB. Each large workbook must reach it to take the large-file path the
            // comment above describes.
            ASSERT_GE(before[name].size(), size_t{1} << 20) << name;
        }
        paths.push_back(path);
    }

    ASSERT_EQ(Run(paths).exit, 0);
    nlohmann::json journal = Journal(RunFolders().back());
    ASSERT_EQ(journal["files"].size(), rows.size());
    for (const auto& file : journal["files"]) {
        std::string path = file["path"].get<std::string>();
        SCOPED_TRACE(path);
        EXPECT_EQ(file["original"]["sha256"],
                  history::Sha256OfFile(RunFolders().back() + "/" + file["kept"].get<std::string>()).value_or(""));
        EXPECT_EQ(file["written"]["sha256"], history::Sha256OfFile(path).value_or(""));
        // Guards against both hashes being taken from the same bytes.
        EXPECT_NE(file["original"]["sha256"], file["written"]["sha256"]);
    }
    ASSERT_EQ(Convert({"--undo"}).exit, 0);
    for (const auto& [name, bytes] : before) {
        EXPECT_EQ(ReadFile(files / name), bytes) << name;
    }
}

// Files kept within a second of one another are logged beside the journal, which is written whole
// at most once a second and at the end: a batch killed midway is still undone file by file, and
// one that ends leaves the journal alone holding them all.
TEST_F(HistoryProgram, ABatchKilledMidwayIsUndoneAndOneThatEndsLeavesOneJournal) {
    std::vector<std::string> paths;
    std::map<std::string, std::string> before;
    for (int i = 0; i < 150; ++i) {
        std::string name = "book" + std::to_string(i) + ".xlsx";
        before[name] = WriteBook(files / name);
        paths.push_back(files / name);
    }
    // Built by hand rather than through Run, because a RunningProgram is needed to kill the batch
    // while it runs.
    std::vector<std::string> arguments{"-c", kInchToCentimeter, "-j", "1"};
    arguments.insert(arguments.end(), paths.begin(), paths.end());
    testing_support::TempFolder capture;
    testing_support::ProgramOptions options;
    options.home = testing_support::ProgramHome::Inherited;
    {
        testing_support::RunningProgram program(capture, arguments, options);
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        // Counts every "converted " in the output so far. The search resumes one past each match,
        // so no match is counted twice.
        auto convertedSoFar = [&program] {
            std::string out = program.OutSoFar();
            size_t count = 0;
            for (size_t at = out.find("converted "); at != std::string::npos; at = out.find("converted ", at + 1)) {
                ++count;
            }
            return count;
        };
        // Waits for 20 conversions, with a 60 second ceiling, polling every millisecond.
        while (convertedSoFar() < 20 && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // SIGKILL gives the program no chance to write its final journal. Wait reaps the process
        // before the folders are inspected.
        kill(program.Pid(), SIGKILL);
        program.Wait();
    }
    ASSERT_EQ(RunFolders().size(), 1u);
    std::optional<history::Journal> journal = history::ReadJournal(RunFolders().back());
    ASSERT_TRUE(journal);
    size_t converted = 0;
    for (const std::string& path : paths) {
        // A file counts as converted when its bytes differ from what WriteBook wrote.
        converted += ReadFile(path) != before[fs::path(path).filename().string()];
    }
    ASSERT_GE(converted, 20u);
    // Both bounds must hold, or the kill did not land midway and the test shows nothing about the
    // log.
    ASSERT_LT(converted, paths.size()) << "the batch ended before it was killed";
    // A file whose entry was being written when the process died is converted but not listed.
    EXPECT_GE(journal->files.size() + 1, converted);
    // The log is still there because the end-of-run journal write, which removes it, never
    // happened.
    EXPECT_TRUE(fs::exists(RunFolders().back() + "/" + history::kJournalLogName));

    ProgramOutcome undo = Convert({"--undo"});
    EXPECT_EQ(undo.exit, 0) << undo.err;
    size_t restored = 0;
    for (const auto& [name, bytes] : before) {
        restored += ReadFile(files / name) == bytes;
    }
    // One file may be converted but unlisted (see above), so at most one may stay unrestored.
    EXPECT_GE(restored + 1, paths.size());

    // The whole batch, run to its end: one journal and no log.
    ASSERT_EQ(Run(paths).exit, 0);
    // back() is the new run, since run folders sort after the killed one. Finishing its batch
    // leaves no log.
    EXPECT_FALSE(fs::exists(RunFolders().back() + "/" + history::kJournalLogName));
    EXPECT_EQ(Journal(RunFolders().back())["files"].size(), paths.size());
}

TEST_F(HistoryProgram, UndoRestoresTheOthersAndNamesEachFileChangedMovedDeletedOrOpenElsewhere) {
    // Five files, one per fate: restored, edited since, deleted, renamed, and open elsewhere.
    for (const char* name : {"kept.xlsx", "edited.xlsx", "deleted.ods", "moved.xls", "open.xlsb"}) {
        WriteBook(files / name);
    }
    auto before = Contents(files.Path());
    ASSERT_EQ(Run({files / "kept.xlsx", files / "edited.xlsx", files / "deleted.ods", files / "moved.xls",
                   files / "open.xlsb"})
                  .exit,
              0);
    std::string openConverted = ReadFile(files / "open.xlsb");
    // An empty "~$" file beside the workbook marks it as open in another program.
    WriteFile(files / "~$open.xlsb", "");  // Excel has it open
    // Rewritten with 30 rows, so it differs from both its original and what the run wrote.
    WriteBook(files / "edited.xlsx", 30);  // the user saved it since
    std::string edited = ReadFile(files / "edited.xlsx");
    std::remove((files / "deleted.ods").c_str());
    // A renamed file is reported under its old path, exactly like a deleted one.
    std::rename((files / "moved.xls").c_str(), (files / "elsewhere.xls").c_str());
    std::string moved = ReadFile(files / "elsewhere.xls");

    ProgramOutcome undo = Convert({"--undo"});
    // Exit 1 as soon as any file is left as it is, even though the others were restored.
    EXPECT_EQ(undo.exit, 1);
    EXPECT_NE(undo.err.find("\"" + (files / "edited.xlsx") + "\" is left as it is: it was changed after the run"),
              std::string::npos)
        << undo.err;
    EXPECT_NE(undo.err.find("\"" + (files / "deleted.ods") + "\" is left as it is: it is no longer there"),
              std::string::npos)
        << undo.err;
    EXPECT_NE(undo.err.find("\"" + (files / "moved.xls") + "\" is left as it is: it is no longer there"),
              std::string::npos)
        << undo.err;
    // Only the start of this message is pinned. Its reason is not checked.
    EXPECT_NE(undo.err.find("\"" + (files / "open.xlsb") + "\" is left as it is: "), std::string::npos) << undo.err;
    EXPECT_EQ(ReadFile(files / "kept.xlsx"), before["kept.xlsx"]);
    EXPECT_EQ(ReadFile(files / "edited.xlsx"), edited);
    EXPECT_EQ(ReadFile(files / "elsewhere.xls"), moved);
    EXPECT_EQ(ReadFile(files / "open.xlsb"), openConverted);
    // Only kept.xlsx of the five is back to its original.
    EXPECT_NE(undo.out.find("1 of 5 files as before"), std::string::npos) << undo.out;

    // The file left alone is still converted, and still named when it is about to be converted again.
    std::remove((files / "~$open.xlsb").c_str());
    // With the marker gone, the dry run must still warn about open.xlsb, whose run stands for it.
    // It must not warn about kept.xlsx, which is restored.
    ProgramOutcome again = Run({"--dry-run", files / "open.xlsb", files / "kept.xlsx"});
    EXPECT_NE(again.err.find("\"" + (files / "open.xlsb") + "\" was converted with"), std::string::npos) << again.err;
    EXPECT_EQ(again.err.find("kept.xlsx"), std::string::npos) << again.err;
}

TEST_F(HistoryProgram, NamesThatAreNoUtf8OrTooLongForTheHistoryAreUndoneToo) {
    // One name carries a byte that, by the test's name, is not UTF-8. The other is 220 characters
    // plus ".ods", 224 in all.
    std::vector<std::string> paths = {files / "caf\xe9 in Latin-1.xlsx", files / (std::string(220, 'n') + ".ods")};
    std::map<std::string, std::string> originals;
    for (const std::string& path : paths) {
        originals[path] = WriteBook(path);
    }
    ASSERT_EQ(Run(paths).exit, 0);
    ProgramOutcome undo = Convert({"--undo"});
    EXPECT_EQ(undo.exit, 0) << undo.err;
    for (const std::string& path : paths) {
        EXPECT_EQ(ReadFile(path), originals[path]) << path;
    }
}

TEST_F(HistoryProgram, AFileConvertedTwiceInOneRunGoesBackToItsOriginal) {
    std::string book = files / "twice.xlsb";
    std::string original = WriteBook(book);
    // The same path given twice is converted twice in one run.
    ASSERT_EQ(Run({book, book}).exit, 0);
    // Two entries for one file: the first keeps the original, the second the result of the first
    // conversion.
    ASSERT_EQ(Journal(RunFolders()[0])["files"].size(), 2u);
    ProgramOutcome undo = Convert({"--undo"});
    EXPECT_EQ(undo.exit, 0) << undo.err;
    // The undo must end at the first original, not at the intermediate bytes.
    EXPECT_EQ(ReadFile(book), original);
}

TEST_F(HistoryProgram, AnUndoneRunIsMarkedAndNotUndoneTwice) {
    std::string book = files / "book.xlsx";
    std::string original = WriteBook(book);
    ASSERT_EQ(Run({book}).exit, 0);
    ASSERT_EQ(Convert({"--undo"}).exit, 0);
    ASSERT_EQ(ReadFile(book), original);
    // Changed again by hand into what the run wrote would be undone again: it must not be.
    ASSERT_EQ(Run({book, "--no-history"}).exit, 0);
    std::string convertedAgain = ReadFile(book);

    // Both the default undo and the undo by id must refuse.
    for (const std::string& undo : {std::string("--undo"), "--undo=" + RunId(RunFolders()[0])}) {
        ProgramOutcome again = Convert({undo});
        EXPECT_EQ(again.exit, 1) << undo;
        EXPECT_NE(again.err.find("was already undone"), std::string::npos) << again.err;
        EXPECT_EQ(ReadFile(book), convertedAgain) << undo;
    }
    // The JSON list holds the one run. Its "undone" field is a string once undone and null
    // otherwise (see below).
    nlohmann::json listed = nlohmann::json::parse(Convert({"--history", "--json"}).out);
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_TRUE(listed[0]["undone"].is_string());
    EXPECT_NE(Convert({"--history"}).out.find("(undone)"), std::string::npos);
}

TEST_F(HistoryProgram, UndoOfAnOlderRunByItsNameAndTheListOfRuns) {
    std::string first = files / "first.xlsx";
    std::string second = files / "second.ods";
    std::string firstOriginal = WriteBook(first);
    WriteBook(second);
    ASSERT_EQ(Run({first}).exit, 0);
    // A second run with another conversion and scope, so the list has two runs that differ.
    ASSERT_EQ(Convert({"-c", "Pound To Kilogram", "-s", "active-sheet", second}).exit, 0);
    std::string secondConverted = ReadFile(second);
    ASSERT_EQ(RunFolders().size(), 2u);

    nlohmann::json listed = nlohmann::json::parse(Convert({"--history", "--json"}).out);
    ASSERT_EQ(listed.size(), 2u);
    // The list is oldest first: index 0 is the first run.
    EXPECT_EQ(listed[0]["conversion"], kInchToCentimeter);
    EXPECT_EQ(listed[1]["conversion"], "Pound To Kilogram");
    EXPECT_EQ(listed[1]["scope"], "active-sheet");
    EXPECT_EQ(listed[0]["files"], 1);
    // keptBytes of a one-file run equals the size of that file's original.
    EXPECT_EQ(listed[0]["keptBytes"], firstOriginal.size());
    EXPECT_TRUE(listed[0]["undone"].is_null());
    std::string text = Convert({"--history"}).out;
    // In the text list a run's line starts with its id and two spaces.
    EXPECT_NE(text.find(RunId(RunFolders()[0]) + "  "), std::string::npos) << text;
    EXPECT_NE(text.find("\"Pound To Kilogram\"  active-sheet  1 file"), std::string::npos) << text;

    // Undoing the older run by id restores only its file and leaves the newer run's file
    // converted.
    ProgramOutcome undo = Convert({"--undo=" + RunId(RunFolders()[0])});
    EXPECT_EQ(undo.exit, 0) << undo.err;
    EXPECT_EQ(ReadFile(first), firstOriginal);
    EXPECT_EQ(ReadFile(second), secondConverted);

    // A well-formed id with no run behind it is an error, exit 1.
    ProgramOutcome unknown = Convert({"--undo=20000101-000000"});
    EXPECT_EQ(unknown.exit, 1);
    EXPECT_NE(unknown.err.find("there is no run 20000101-000000"), std::string::npos) << unknown.err;
}

TEST_F(HistoryProgram, AMissingOrDamagedKeptOriginalChangesNothingForThatFile) {
    struct Case {
        const char* what;
        std::function<void(const std::string& kept)> harm;
        const char* reason;
    };
    const Case cases[] = {
        {"missing", [](const std::string& kept) { std::remove(kept.c_str()); }, "is missing from the history"},
        {"damaged", [](const std::string& kept) { truncate(kept.c_str(), 100); }, "in the history is damaged"},
        {"same size, other bytes",
         [](const std::string& kept) {
             std::string bytes = ReadFile(kept);
             // Flips the lowest bit of the middle byte: same size, different hash.
             bytes[bytes.size() / 2] ^= 1;
             // The kept file is removed and written anew rather than changed in place.
             std::remove(kept.c_str());
             WriteFile(kept, bytes);
         },
         "in the history is damaged"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case names its own pair of files, so cases sharing one files folder do not collide.
        std::string harmed = files / (std::string(c.what) + ".xlsx");
        std::string whole = files / (std::string(c.what) + "-whole.xlsx");
        std::string wholeOriginal = WriteBook(whole);
        WriteBook(harmed);
        ASSERT_EQ(Run({harmed, whole}).exit, 0);
        std::string converted = ReadFile(harmed);
        nlohmann::json journal = Journal(RunFolders().back());
        // Entry 0 is taken as the harmed file, relying on the journal listing files in the order
        // given.
        c.harm(RunFolders().back() + "/" + journal["files"][0]["kept"].get<std::string>());

        ProgramOutcome undo = Convert({"--undo"});
        // The harmed file fails the undo (exit 1), while the whole one beside it is still
        // restored.
        EXPECT_EQ(undo.exit, 1);
        EXPECT_NE(undo.err.find("\"" + harmed + "\" is left as it is: its kept original " + c.reason),
                  std::string::npos)
            << undo.err;
        EXPECT_EQ(ReadFile(harmed), converted);
        EXPECT_EQ(ReadFile(whole), wholeOriginal);
    }
}

TEST_F(HistoryProgram, AFileConvertedBeforeIsNamedAndSkipConvertedLeavesItUnchanged) {
    std::string converted = files / "converted.xlsx";
    std::string copy = files / "copy of converted.xlsx";
    std::string fresh = files / "fresh.xlsb";
    WriteBook(converted);
    ASSERT_EQ(Run({converted}).exit, 0);
    // Same bytes under another name. It is warned about too, so detection goes by content, not by
    // path.
    WriteFile(copy, ReadFile(converted));  // another file, the same bytes
    std::string freshOriginal = WriteBook(fresh);
    std::string convertedOnce = ReadFile(converted);
    // The first 16 characters of the run's start time, which is how the warning names the run.
    std::string started = Journal(RunFolders()[0])["started"].get<std::string>().substr(0, 16);
    auto warning = [&](const std::string& path) {
        return "\"" + path + "\" was converted with \"Inch To Centimeter\" by the run of " + started +
               "; converting it again multiplies it again\n";
    };

    // converted and copy are warned and left alone; only fresh is converted.
    ProgramOutcome skipped = Run({"--skip-converted", converted, copy, fresh});
    EXPECT_EQ(skipped.exit, 0) << skipped.err;
    EXPECT_EQ(skipped.err, warning(converted) + warning(copy));
    EXPECT_NE(skipped.out.find("unchanged " + converted), std::string::npos) << skipped.out;
    // 1 converted (fresh) and 2 unchanged (converted and copy) in the summary.
    EXPECT_NE(skipped.out.find("1 converted, 0 failed, 2 unchanged in "), std::string::npos) << skipped.out;
    EXPECT_EQ(ReadFile(converted), convertedOnce);
    EXPECT_EQ(ReadFile(copy), convertedOnce);
    EXPECT_NE(ReadFile(fresh), freshOriginal);

    // Without --skip-converted the warning comes first, and the file is converted again.
    ProgramOutcome again = Run({"--json", converted});
    EXPECT_EQ(again.exit, 0);
    EXPECT_EQ(again.err, warning(converted));
    EXPECT_NE(ReadFile(converted), convertedOnce);
    // An undone run no longer counts: its files hold their originals again.
    ASSERT_EQ(Convert({"--undo"}).exit, 0);
    ASSERT_EQ(Convert({"--undo=" + RunId(RunFolders()[0])}).exit, 0);
    // fresh is still named, because the --skip-converted run that converted it was never undone.
    ProgramOutcome checked = Run({"--dry-run", converted, fresh});
    EXPECT_EQ(checked.err.find(converted), std::string::npos) << checked.err;
    EXPECT_NE(checked.err.find("\"" + fresh + "\" was converted with"), std::string::npos) << checked.err;
}

TEST_F(HistoryProgram, RunsThatReplaceNothingOrAskForNoHistoryKeepNothing) {
    std::string book = files / "book.xlsx";
    WriteBook(book);
    testing_support::TempFolder out;
    // --no-history, --dry-run and an output folder (-o) each leave the workbook in place, so no
    // run folder may appear.
    ASSERT_EQ(Run({"--no-history", book}).exit, 0);
    ASSERT_EQ(Run({"--dry-run", book}).exit, 0);
    ASSERT_EQ(Run({"-o", out.Path(), book}).exit, 0);
    EXPECT_TRUE(RunFolders().empty());
    ProgramOutcome undo = Convert({"--undo"});
    EXPECT_EQ(undo.exit, 1);
    EXPECT_NE(undo.err.find("there is no run"), std::string::npos) << undo.err;
    // Exit 2 for options that do not go together: --undo with a file, or --history with a
    // conversion.
    EXPECT_EQ(Convert({"--undo", book}).exit, 2);
    EXPECT_EQ(Convert({"--history", "-c", "0"}).exit, 2);
}

TEST_F(HistoryProgram, AnUnwritableHistoryConvertsWithOneWarning) {
    // A regular file as XDG_STATE_HOME, so no history folder can be made beneath it.
    std::string blocker = state / "not a folder";
    WriteFile(blocker, "");
    setenv("XDG_STATE_HOME", blocker.c_str(), 1);
    std::vector<std::string> paths = {files / "a.xlsx", files / "b.ods", files / "c.xls"};
    std::map<std::string, std::string> before;
    for (const std::string& path : paths) {
        before[path] = WriteBook(path);
    }
    ProgramOutcome run = Run(paths);
    EXPECT_EQ(run.exit, 0);
    EXPECT_NE(run.err.find("this run cannot be undone"), std::string::npos) << run.err;
    // The first and last match are the same only when the warning appears exactly once.
    EXPECT_EQ(run.err.find("cannot be undone"), run.err.rfind("cannot be undone")) << "one warning: " << run.err;
    for (const std::string& path : paths) {
        EXPECT_NE(ReadFile(path), before[path]) << path;
    }
}

TEST_F(HistoryProgram, PrunedToTheLastRunsOfTheSetting) {
    // Appended to the fixture's settings file before any run, so every run prunes to 3.
    Setting("HistoryRuns", "3");
    for (int i = 0; i < 5; ++i) {
        std::string book = files / ("book" + std::to_string(i) + ".xlsx");
        WriteBook(book);
        ASSERT_EQ(Run({book}).exit, 0);
    }
    std::vector<std::string> runs = RunFolders();
    ASSERT_EQ(runs.size(), 3u);
    // Runs 0 and 1 were pruned, so folder i holds book i+2.
    for (int i = 0; i < 3; ++i) {  // the newest three
        EXPECT_EQ(Journal(runs[static_cast<size_t>(i)])["files"][0]["path"],
                  files / ("book" + std::to_string(i + 2) + ".xlsx"));
    }
}

}  // namespace
}  // namespace history_test
