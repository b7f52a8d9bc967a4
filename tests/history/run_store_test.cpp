// Pruning the history: by the number of runs and the bytes kept, oldest first, never a run that
// is going on or being undone.
#include "history/run_store.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <optional>

#include "history/history_fixture.h"
#include "support/temp_folder.h"
#include "support/test_files.h"

namespace history_test {
namespace {

// A run's folder as a run leaves it: a journal and kept files of the given sizes.
std::string MakeRun(const std::string& root, const std::string& id, std::vector<size_t> keptSizes) {
    // Folders of this helper are nested under the test's temporary root, never the user's history.
    std::string folder = root + "/" + id;
    // EXPECT rather than ASSERT, because the helper returns a value and cannot return early.
    EXPECT_TRUE(history::MakePrivateFolder(folder));
    history::Journal journal;
    journal.id = id;
    journal.started = "2026-12-13 14:02:00";
    journal.conversion = "Inch To Centimeter";
    for (size_t i = 0; i < keptSizes.size(); ++i) {
        history::JournalFile file;
        // Journal paths point nowhere. Pruning and listing work on the run folder alone.
        file.path = "/nowhere/" + std::to_string(i) + ".xlsx";
        file.kept = std::to_string(i) + ".xlsx";
        // Each kept file is keptSizes[i] bytes of 'x', so a run's kept bytes are the sum of its
        // sizes.
        testing_support::WriteFile(folder + "/" + file.kept, std::string(keptSizes[i], 'x'));
        journal.files.push_back(file);
    }
    EXPECT_TRUE(history::WriteJournal(folder, journal));
    return folder;
}

std::vector<std::string> Ids(const std::string& root) {
    std::vector<std::string> ids;
    // Ids comes out in ListRuns order, which the Prune cases expect to be oldest first.
    for (const history::StoredRun& run : history::ListRuns(root)) {
        ids.push_back(run.journal.id);
    }
    return ids;
}

using Ids_ = std::vector<std::string>;

// The folders the history makes are private; one that was there (the state folder, or /tmp when
// a test keeps its history in a temporary folder) keeps its mode.
TEST(PrivateFolder, IsMadeWithItsParentsAndLeavesFoldersThatExistAsTheyAre) {
    testing_support::TempFolder folder;
    // 0755 is set first so the test can tell a folder left alone from one made private.
    ASSERT_EQ(chmod(folder.Path().c_str(), 0755), 0);
    ASSERT_TRUE(history::MakePrivateFolder(folder / "Quorvane/runs"));
    auto mode = [](const std::string& path) {
        struct stat status {};
        stat(path.c_str(), &status);
        return status.st_mode & 07777;
    };
    EXPECT_EQ(mode(folder.Path()), 0755u);
    EXPECT_EQ(mode(folder / "Quorvane"), 0700u);
    EXPECT_EQ(mode(folder / "Quorvane/runs"), 0700u);
    // Called on a folder that exists, it still answers true and leaves the mode unchanged.
    EXPECT_TRUE(history::MakePrivateFolder(folder.Path()));
    EXPECT_EQ(mode(folder.Path()), 0755u);
}

// Runs hold 600000, 600000, 500000 and 500000 kept bytes, oldest first; limits are {runs, bytes}.
TEST(Prune, KeepsTheNewestRunsWithinBothLimitsLeavingRoomForTheRunAboutToStart) {
    struct Case {
        const char* what;
        history::Limits limits;
        Ids_ left;
    };
    const uint64_t kMiB = 1 << 20;
    const Case cases[] = {
        {"by count", {3, 100 * kMiB}, {"20260103-000000", "20260104-000000"}},
        {"by size", {20, 600000}, {"20260104-000000"}},
        {"by size, just within", {20, kMiB}, {"20260103-000000", "20260104-000000"}},
        {"both within", {20, 100 * kMiB}, {"20260101-000000", "20260102-000000", "20260103-000000", "20260104-000000"}},
        {"none kept", {0, 0}, {}},
    };
    // Each case builds the same four runs in a fresh root, since Prune deletes folders.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testing_support::TempFolder root;
        MakeRun(root.Path(), "20260101-000000", {300000, 300000});
        MakeRun(root.Path(), "20260102-000000", {600000});
        MakeRun(root.Path(), "20260103-000000", {500000});
        MakeRun(root.Path(), "20260104-000000", {400000, 100000});
        history::Prune(root.Path(), c.limits);
        EXPECT_EQ(Ids(root.Path()), c.left);
    }
}

TEST(Prune, LeavesALockedRunAndFoldersThatAreNoRuns) {
    testing_support::TempFolder root;
    std::string going = MakeRun(root.Path(), "20260101-000000", {10});
    MakeRun(root.Path(), "20260102-000000", {10});
    history::MakePrivateFolder(root / "not a run");
    {
        history::RunLock lock(going);
        ASSERT_TRUE(lock.Held());
        // A second lock on the same folder is refused while the first is held.
        EXPECT_FALSE(history::RunLock(going).Held());
        // A limit of 1 run leaves none once room is made for the next run. 02 goes, and the locked
        // 01 stays.
        history::Prune(root.Path(), {1, 1 << 20});
        EXPECT_EQ(Ids(root.Path()), Ids_{"20260101-000000"});
    }
    // After the lock is released, the locked run and the folder without a journal are both still
    // there.
    EXPECT_EQ(root.Files(), (Ids_{"20260101-000000", "not a run"}));
}

TEST(Prune, CountsTheBytesOfEveryKeptFileButNotTheJournal) {
    testing_support::TempFolder root;
    std::string folder = MakeRun(root.Path(), "20260101-000000", {1000, 2000});
    // A drop line in the log does not take 0.xlsx's 1000 bytes out of the count.
    ASSERT_TRUE(history::AppendJournalLog(folder, history::JournalLogDropLine("0.xlsx")));
    std::vector<history::StoredRun> runs = history::ListRuns(root.Path());
    ASSERT_EQ(runs.size(), 1u);
    // 1000 + 2000 = 3000. The journal and log files themselves are not counted.
    EXPECT_EQ(runs[0].keptBytes, 3000u);
}

// Files kept between two writes of the journal are logged beside it, a line each; a reader takes
// the log in, and the next write of the journal holds it all and removes the log.
TEST(JournalLog, AddsTheFilesTheJournalDoesNotListAndForgetsDroppedOnes) {
    testing_support::TempFolder root;
    std::string folder = MakeRun(root.Path(), "20260101-000000", {10, 20});
    auto file = [](const std::string& kept, const std::string& path) {
        history::JournalFile entry;
        entry.path = path;
        entry.kept = kept;
        entry.originalSize = 10;
        entry.originalSha256 = "ab";
        entry.writtenSha256 = "cd";
        entry.written = {1, 2, 3, 4};
        return entry;
    };
    // A path with a byte that is not UTF-8 must survive the log.
    const std::string notUtf8 = "/w/\xff.xlsx";
    for (const std::string& line : {
             // The log lines in turn: a new entry, a second entry for a kept name already listed,
             // a drop, garbage, a non-UTF-8 path, and a line cut short.
             history::JournalLogFileLine(file("2.xlsx", "/w/2.xlsx")),
             history::JournalLogFileLine(file("0.xlsx", "/w/listed already.xlsx")),
             history::JournalLogDropLine("1.xlsx"), std::string("not json\n"),
             history::JournalLogFileLine(file("3.xlsx", notUtf8)),
             history::JournalLogFileLine(file("4.xlsx", "/w/4.xlsx")).substr(0, 30),  // cut short
         }) {
        ASSERT_TRUE(history::AppendJournalLog(folder, line));
    }
    std::optional<history::Journal> journal = history::ReadJournal(folder);
    ASSERT_TRUE(journal);
    std::vector<std::string> kept;
    for (const history::JournalFile& entry : journal->files) {
        kept.push_back(entry.kept + " " + entry.path);
    }
    // 1.xlsx is dropped, and garbage and the cut line are skipped. 0.xlsx keeps the journal's path
    // over the log's; new entries follow in log order.
    EXPECT_EQ(kept, (Ids_{"0.xlsx /nowhere/0.xlsx", "2.xlsx /w/2.xlsx", "3.xlsx " + notUtf8}));
    // Entry 1 is 2.xlsx, whose identity and hash come from its log line.
    EXPECT_EQ(journal->files[1].written, (history::FileIdentity{1, 2, 3, 4}));
    EXPECT_EQ(journal->files[1].writtenSha256, "cd");

    ASSERT_TRUE(history::WriteJournal(folder, *journal));
    // Writing the journal folds the log in and removes it, and reading again gives the same three
    // files.
    EXPECT_FALSE(std::filesystem::exists(folder + "/" + history::kJournalLogName));
    std::optional<history::Journal> again = history::ReadJournal(folder);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->files.size(), 3u);
}

TEST(Limits, ComeFromTheSettingsOrTheirDefaults) {
    // Empty settings give the defaults: 20 runs and 2 GiB (2 << 30).
    EXPECT_EQ(history::LimitsFromSettings("", "").runs, 20);
    EXPECT_EQ(history::LimitsFromSettings("", "").bytes, uint64_t{2} << 30);
    EXPECT_EQ(history::LimitsFromSettings("5", "100").runs, 5);
    // The second setting is in MiB: "100" becomes 100 << 20 bytes.
    EXPECT_EQ(history::LimitsFromSettings("5", "100").bytes, uint64_t{100} << 20);
    // An unparsable count and a negative size both fall back to their defaults.
    EXPECT_EQ(history::LimitsFromSettings("five", "-1").runs, 20);
    EXPECT_EQ(history::LimitsFromSettings("five", "-1").bytes, uint64_t{2} << 30);
}

}  // namespace
}  // namespace history_test
