// The history on another file system than the workbooks (a tmpfs mounted on the history folder, in
// a mount namespace of the test's own): kept files are private copies, and a full history never
// stops a conversion. Skipped, with a message, where no file system can be mounted.
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include "history/history_fixture.h"
#include "support/test_files.h"

namespace history_test {
namespace {

using testing_support::ProgramOutcome;
using testing_support::ReadFile;

class OtherFileSystem : public HistoryTest {
protected:
    // A tmpfs of that size on the state folder; false when it cannot be made.
    bool MountState(const std::string& size) {
        static const bool kOwnNamespace = [] {
            return geteuid() == 0 && unshare(CLONE_NEWNS) == 0 &&
                   mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
        }();
        m_mounted = kOwnNamespace &&
                    mount("tmpfs", state.Path().c_str(), "tmpfs", 0, ("size=" + size + ",mode=0700").c_str()) == 0;
        return m_mounted;
    }
    void TearDown() override {
        if (m_mounted) {
            umount2(state.Path().c_str(), MNT_DETACH);
        }
        HistoryTest::TearDown();
    }

private:
    bool m_mounted = false;
};

TEST_F(OtherFileSystem, KeptFilesArePrivateCopiesAndUndoRestoresThem) {
    if (!MountState("64m")) {
        GTEST_SKIP() << "no tmpfs can be mounted here (needs root for a mount namespace of its own)";
    }
    std::vector<std::string> paths = {files / "a.xlsx", files / "b.xlsb", files / "c.xls", files / "d.ods"};
    for (const std::string& path : paths) {
        WriteBook(path, 200);
    }
    auto before = Contents(files.Path());
    ProgramOutcome run = Convert({"-c", "Inch To Centimeter", "-j", "2", paths[0], paths[1], paths[2], paths[3]});
    ASSERT_EQ(run.exit, 0) << run.err;
    EXPECT_EQ(run.err, "");
    ASSERT_EQ(RunFolders().size(), 1u);
    nlohmann::json journal = Journal(RunFolders()[0]);
    ASSERT_EQ(journal["files"].size(), paths.size());
    for (const auto& file : journal["files"]) {
        std::string kept = RunFolders()[0] + "/" + file["kept"].get<std::string>();
        EXPECT_EQ(file["kept_as"], "copy");
        struct stat status {};
        ASSERT_EQ(stat(kept.c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 0777, 0600u);
        EXPECT_EQ(ReadFile(kept), before[file["path"].get<std::string>().substr(files.Path().size() + 1)]);
    }
    ProgramOutcome undo = Convert({"--undo"});
    EXPECT_EQ(undo.exit, 0) << undo.err;
    EXPECT_EQ(Contents(files.Path()), before);
}

TEST_F(OtherFileSystem, AFullHistoryConvertsEveryFileWithOneWarning) {
    if (!MountState("8k")) {
        GTEST_SKIP() << "no tmpfs can be mounted here (needs root for a mount namespace of its own)";
    }
    std::vector<std::string> paths = {files / "a.xlsx", files / "b.ods", files / "c.xls"};
    auto before = Contents(files.Path());
    for (const std::string& path : paths) {
        WriteBook(path, 3000);  // each larger than the whole history
    }
    before = Contents(files.Path());
    ProgramOutcome run = Convert({"-c", "Inch To Centimeter", "-j", "1", paths[0], paths[1], paths[2]});
    EXPECT_EQ(run.exit, 0) << run.err;
    EXPECT_NE(run.err.find("this run cannot be undone"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("cannot be undone"), run.err.rfind("cannot be undone")) << "one warning: " << run.err;
    auto after = Contents(files.Path());
    for (const auto& [name, bytes] : before) {
        EXPECT_NE(after[name], bytes) << name << " was not converted";
    }
    EXPECT_TRUE(RunFolders().empty()) << "a run that kept nothing leaves nothing";
}

}  // namespace
}  // namespace history_test
