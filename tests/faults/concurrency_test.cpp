// Two converters on one workbook at once, with different conversions so that every outcome can be
// told apart: either one after the other (the second converts the first one's result), or one
// wins and the other fails saying so. Never a torn file, and never two successes of which only one
// shows in the file (a lost conversion reported as done).
//
// QUORVANE_CONCURRENT_ROUNDS sets the number of races (default 4).
#include <thread>

#include "faults/fault_fixture.h"
#include "faults/numbers_book.h"
#include "support/temp_folder.h"
#include "support/test_files.h"

namespace faults {
namespace {

constexpr int kInchToCentimeter = 0;
constexpr int kPoundToKilogram = 20;

using ConcurrentConversions = FaultTest;

// The entries of the original after the given conversions, one after the other.
std::map<std::string, std::string> ConvertedBy(const std::string& original, std::initializer_list<int> conversions) {
    testing_support::TempFolder folder;
    std::string book = folder / "book.xlsx";
    testing_support::WriteFile(book, original);
    for (int conversion : conversions) {
        ChildEnd end = ChildProcess(ConvertCommand(book, conversion)).Wait();
        EXPECT_EQ(end.exitCode, 0) << end.output;
    }
    return PackageEntries(book);
}

TEST_F(ConcurrentConversions, OneAfterTheOtherOrOneWins) {
    const int rounds = EnvironmentNumber("QUORVANE_CONCURRENT_ROUNDS", 4);
    const auto& onlyInches = s_converted;
    const auto onlyPounds = ConvertedBy(s_original, {kPoundToKilogram});
    const auto inchesThenPounds = ConvertedBy(s_original, {kInchToCentimeter, kPoundToKilogram});
    const auto poundsThenInches = ConvertedBy(s_original, {kPoundToKilogram, kInchToCentimeter});
    std::string book = FreshBook(folder);
    int serialised = 0, oneWon = 0;
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        testing_support::WriteFile(book, s_original);
        ChildProcess inches(ConvertCommand(book, kInchToCentimeter));
        // The second starts while the first reads, converts or saves.
        std::this_thread::sleep_for(std::chrono::microseconds(random() % (s_runTime.count() / 2 + 1)));
        ChildProcess pounds(ConvertCommand(book, kPoundToKilogram));
        ChildEnd inchesEnd = inches.Wait();
        ChildEnd poundsEnd = pounds.Wait();

        std::map<std::string, std::string> entries;
        ASSERT_NO_THROW(entries = PackageEntries(book)) << "the workbook is torn";
        bool inchesDone = inchesEnd.exited && inchesEnd.exitCode == 0;
        bool poundsDone = poundsEnd.exited && poundsEnd.exitCode == 0;
        if (inchesDone && poundsDone) {
            EXPECT_TRUE(entries == inchesThenPounds || entries == poundsThenInches)
                << "both runs say they converted the workbook, but it holds "
                << (entries == onlyInches   ? "only the inches' conversion"
                    : entries == onlyPounds ? "only the pounds' conversion"
                                            : "something else");
            ++serialised;
        } else if (inchesDone || poundsDone) {
            const ChildEnd& loser = inchesDone ? poundsEnd : inchesEnd;
            EXPECT_TRUE(entries == (inchesDone ? onlyInches : onlyPounds))
                << "the winner's conversion is not in the file";
            EXPECT_EQ(loser.exitCode, 1) << loser.output;
            EXPECT_NE(loser.output.find("\"" + book + "\""), std::string::npos) << "the failure names the file";
            std::printf("[ loser    ] %s", loser.output.c_str());
            ++oneWon;
        } else {
            ADD_FAILURE() << "neither run converted the workbook:\n" << inchesEnd.output << poundsEnd.output;
        }
        EXPECT_EQ(Leftovers(folder), std::vector<std::string>{});
    }
    std::printf("[ races    ] %d rounds: %d one after the other, %d won by one run\n", rounds, serialised, oneWon);
}

}  // namespace
}  // namespace faults
