// A workbook saved in place is, whatever happens to the process or the disk during the save, either
// its original bytes or the complete converted workbook, and what a failed save leaves behind does
// not get in the way of the next run.
//
// QUORVANE_KILLS sets the number of kills (default 12), QUORVANE_FAULT_ROWS the workbook's size,
// QUORVANE_FAULT_SEED repeats a run's random moments.
#include <sys/stat.h>

#include <csignal>
#include <thread>

#include "faults/fault_fixture.h"
#include "faults/folder_watch.h"

namespace faults {
namespace {

using std::chrono::microseconds;
using std::chrono::milliseconds;

// The kills and the full disk, on whichever workbook the suite's fixture made.
class SaveFaults : public FaultTest {
protected:
    void KilledAtRandomMoments();
    void FullDiskFailsCleanly();
};

using SaveUnderFaults = SaveFaults;

// The same on an .xls workbook of some 65,000 rows made by the test writer.
class XlsSaveUnderFaults : public SaveFaults {
protected:
    static void SetUpTestSuite() { SetUpFor(XlsFormat()); }
};

// How a failure names the workbook: by its full path, quoted.
std::string Named(const std::string& path) {
    return "\"" + path + "\"";
}

void SaveFaults::KilledAtRandomMoments() {
    const int kills = EnvironmentNumber("QUORVANE_KILLS", 12);
    std::string book = FreshBook(folder);
    int landed = 0, inSave = 0, original = 0, converted = 0, finishedFirst = 0;
    for (int attempt = 0; landed < kills && attempt < kills * 4; ++attempt) {
        xlsx_test::WriteFile(book, s_original);
        FolderWatch watch(folder.Path());
        ChildProcess child(ConvertCommand(book));
        // Three kills in four aim at the writing of the new file: after it is first written, within the time
        // that takes. The others fall anywhere in the run.
        bool aimAtSave = s_saveTime.count() > 0 && random() % 4 != 0;
        microseconds span = aimAtSave ? s_saveTime + s_saveTime / 10 : s_runTime;
        if (aimAtSave && !watch.WaitForWriting(milliseconds(120000))) {
            ADD_FAILURE() << "the save did not start";
            break;
        }
        std::this_thread::sleep_for(microseconds(static_cast<int64_t>(random() % span.count())));
        child.Kill();
        ChildEnd end = child.Wait();
        if (end.signal != SIGKILL) {
            ++finishedFirst;
            EXPECT_EQ(end.exitCode, 0) << end.output;
            continue;
        }
        ++landed;
        inSave += aimAtSave;
        (ExpectOriginalOrConverted(book) == State::Original ? original : converted)++;
        if (HasFailure()) {
            break;
        }

        // Whatever the kill left must not trip the next run.
        ChildEnd second = ChildProcess(ConvertCommand(book)).Wait();
        ASSERT_TRUE(second.exited && second.exitCode == 0)
            << "after a kill the next run fails with leftovers " << ::testing::PrintToString(Leftovers(folder)) << ": "
            << second.output;
    }
    std::printf(
        "[ kills    ] %d landed (%d aimed at the save), %d left the original, %d the converted workbook; "
        "%d runs ended before their kill; %zu files left behind\n",
        landed, inSave, original, converted, finishedFirst, Leftovers(folder).size());
    EXPECT_EQ(landed, kills) << "too many runs ended before their kill";
}

// A full disk, as a file size limit that fails the writes: the run fails naming the file, the
// workbook stays as it was, and nothing is left behind.
void SaveFaults::FullDiskFailsCleanly() {
    std::string book = FreshBook(folder);
    size_t size = s_original.size();
    for (rlim_t limit : {rlim_t{0}, rlim_t{4096}, rlim_t{size / 2}, rlim_t{size - 1}, rlim_t{size + size / 2}}) {
        SCOPED_TRACE("file size limit " + std::to_string(limit));
        xlsx_test::WriteFile(book, s_original);
        ChildOptions options;
        options.arguments = ConvertCommand(book);
        options.fileSizeLimit = limit;
        ChildEnd end = ChildProcess(options).Wait();
        if (end.exited && end.exitCode == 0) {
            // The limit was above what the save writes.
            EXPECT_EQ(ExpectOriginalOrConverted(book), State::Converted);
        } else {
            EXPECT_TRUE(end.exited && end.exitCode == 1) << "signal " << end.signal << ": " << end.output;
            EXPECT_NE(end.output.find(Named(book)), std::string::npos) << end.output;
            EXPECT_EQ(xlsx_test::ReadFile(book), s_original);
        }
        EXPECT_EQ(Leftovers(folder), std::vector<std::string>{});
    }
    ChildEnd free = ChildProcess(ConvertCommand(book)).Wait();
    EXPECT_EQ(free.exitCode, 0) << free.output;
}

TEST_F(SaveUnderFaults, KilledAtRandomMomentsLeavesTheOriginalOrTheConvertedWorkbook) {
    KilledAtRandomMoments();
}

TEST_F(SaveUnderFaults, FullDiskFailsCleanly) {
    FullDiskFailsCleanly();
}

TEST_F(XlsSaveUnderFaults, KilledAtRandomMomentsLeavesTheOriginalOrTheConvertedWorkbook) {
    KilledAtRandomMoments();
}

TEST_F(XlsSaveUnderFaults, FullDiskFailsCleanly) {
    FullDiskFailsCleanly();
}

// A folder the user may not write to: as root too, the child gives up the right to ignore that.
TEST_F(SaveUnderFaults, ReadOnlyFolderFailsCleanly) {
    if (!CanWithholdPermissionOverride()) {
        GTEST_SKIP() << "running as root without the right to drop CAP_DAC_OVERRIDE; permissions cannot be enforced";
    }
    std::string book = FreshBook(folder);
    chmod(folder.Path().c_str(), 0555);
    ChildOptions options;
    options.arguments = ConvertCommand(book);
    options.withoutOverridingPermissions = true;
    ChildEnd end = ChildProcess(options).Wait();
    EXPECT_TRUE(end.exited && end.exitCode == 1) << end.output;
    EXPECT_NE(end.output.find(Named(book)), std::string::npos) << end.output;
    EXPECT_EQ(xlsx_test::ReadFile(book), s_original);
    EXPECT_EQ(Leftovers(folder), std::vector<std::string>{});
}

}  // namespace
}  // namespace faults
