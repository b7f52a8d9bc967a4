// A run killed at any moment leaves a history from which every file it had converted is undone:
// the journal names a file before the file is replaced, so after the undo every workbook holds
// its original bytes again.
//
// QUORVANE_KILLS sets the number of kills (default 12), QUORVANE_FAULT_SEED repeats their moments.
#include <csignal>
#include <filesystem>
#include <random>
#include <thread>

#include "faults/child_process.h"
#include "faults/fault_fixture.h"
#include "history/history_fixture.h"

namespace faults {
namespace {

using std::chrono::microseconds;

class HistoryUnderKill : public history_test::HistoryTest {};

TEST_F(HistoryUnderKill, AKilledRunLeavesEveryFileItConvertedUndoable) {
    const int kills = EnvironmentNumber("QUORVANE_KILLS", 12);
    std::mt19937_64 random(static_cast<uint64_t>(EnvironmentNumber("QUORVANE_FAULT_SEED", 22)));
    const char* const kinds[] = {".xlsx", ".xlsb", ".ods", ".xls"};
    std::vector<std::string> command = {testing_support::ProgramPath(), "-q", "-j", "2", "-c", "0"};
    for (int i = 0; i < 24; ++i) {
        command.push_back(files / ("book" + std::to_string(i) + kinds[i % 4]));
        history_test::WriteBook(command.back(), 400);
    }
    const auto originals = history_test::Contents(files.Path());

    auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(ChildProcess(command).Wait().exitCode, 0);
    auto runTime = std::chrono::duration_cast<microseconds>(std::chrono::steady_clock::now() - start);
    ASSERT_EQ(history_test::Convert({"--undo"}).exit, 0);
    ASSERT_EQ(history_test::Contents(files.Path()), originals);

    int landed = 0, withConverted = 0;
    for (int attempt = 0; attempt < kills; ++attempt) {
        std::filesystem::remove_all(Runs());
        ChildProcess child(command);
        std::this_thread::sleep_for(microseconds(static_cast<int64_t>(random() % runTime.count())));
        child.Kill();
        ChildEnd end = child.Wait();
        landed += end.signal == SIGKILL;
        auto killed = history_test::Contents(files.Path());
        size_t converted = 0;
        for (const auto& [name, bytes] : killed) {
            converted += bytes != originals.at(name);
        }
        withConverted += converted > 0;

        testing_support::ProgramOutcome undo = history_test::Convert({"--undo"});
        if (converted > 0) {
            EXPECT_EQ(undo.exit, 0) << undo.err;
        }
        EXPECT_EQ(history_test::Contents(files.Path()), originals)
            << "after a kill with " << converted << " files converted: " << undo.err;
        if (HasFailure()) {
            break;
        }
    }
    std::printf("[ kills    ] %d of %d landed; %d left converted files, all of them undone\n", landed, kills,
                withConverted);
    EXPECT_GT(withConverted, 0) << "no kill came after a file was converted";
}

}  // namespace
}  // namespace faults
