/*
 * Builds and times the reference for a fault suite. The workbook's bytes are converted once in a
 * folder of their own, and the statics keep the original bytes, the converted entries, the whole
 * run's time and the time from its first write. Each test's SetUp skips when that reference is
 * missing and seeds the generator. Tests then check the files they disturb against s_original and
 * s_converted through ExpectOriginalOrConverted, and list anything else in the folder through
 * Leftovers.
 */
#include "faults/fault_fixture.h"

#include <algorithm>
#include <cstdlib>

#include "faults/folder_watch.h"
#include "faults/numbers_book.h"
#include "support/program_runner.h"
#include "support/temp_folder.h"
#include "support/test_files.h"

namespace faults {

std::string FaultTest::s_name;
FaultTest::Entries FaultTest::s_entries;
std::string FaultTest::s_original;
std::map<std::string, std::string> FaultTest::s_converted;
std::chrono::microseconds FaultTest::s_runTime{};
std::chrono::microseconds FaultTest::s_saveTime{};

int EnvironmentNumber(const char* name, int fallback) {
    const char* text = std::getenv(name);
    // An unset or empty variable gives the fallback, and a non-numeric one gives atoi's 0.
    return text && *text ? std::atoi(text) : fallback;
}

std::vector<std::string> ConvertCommand(const std::string& book, int conversion) {
    return {testing_support::ProgramPath(), "-q", "-j", "1", "-c", std::to_string(conversion), book};
}

int FaultTest::Rows() {
    return EnvironmentNumber("QUORVANE_FAULT_ROWS", 110000);
}

void FaultTest::SetUpTestSuite() {
    // About 37 bytes of sheet XML a cell: the default makes some 40 MB.
    SetUpBook("book.xlsx", xlsx_test::BookParts(NumbersXlsx(Rows(), 10)));
}

void FaultTest::SetUpBook(const std::string& name, const testing_support::Parts& parts) {
    testing_support::TempFolder zip;
    // The zip is written to a temporary folder only so that its bytes can be read back.
    testing_support::WriteZip(zip / name, parts);
    SetUpFile(name, testing_support::ReadFile(zip / name), PackageEntries);
}

void FaultTest::SetUpFile(const std::string& name, const std::string& bytes, Entries entries) {
    s_name = name;
    s_entries = std::move(entries);
    testing_support::TempFolder reference;
    std::string book = reference / name;
    testing_support::WriteFile(book, bytes);
    s_original = bytes;

    FolderWatch watch(reference.Path());
    auto start = std::chrono::steady_clock::now();
    ChildProcess child(ConvertCommand(book));
    std::chrono::steady_clock::time_point firstWrite{};
    // HasEnded drains the child's output while it runs. Each 1 ms watch records, once, the first
    // moment a file in the folder is created, written or moved in; a default time point means none
    // has been seen yet.
    while (!child.HasEnded()) {
        if (watch.WaitForWriting(std::chrono::milliseconds(1)) && firstWrite == decltype(firstWrite){}) {
            firstWrite = std::chrono::steady_clock::now();
        }
    }
    auto end = std::chrono::steady_clock::now();
    ChildEnd result = child.Wait();
    // A failed assertion returns here, before s_converted is filled, so each test of the suite
    // skips in SetUp.
    ASSERT_TRUE(result.exited && result.exitCode == 0) << "the reference conversion failed: " << result.output;
    s_runTime = std::chrono::duration_cast<std::chrono::microseconds>(end - start);
    // Set only when a write was seen during the run.
    if (firstWrite != decltype(firstWrite){}) {
        s_saveTime = std::chrono::duration_cast<std::chrono::microseconds>(end - firstWrite);
    }
    s_converted = s_entries(book);
    size_t largest = 0;
    for (const auto& [entry, bytes] : s_converted) {
        largest = std::max(largest, bytes.size());
    }
    std::printf(
        "[ fixture  ] %s, %d rows, %zu bytes in its largest part or stream, %zu bytes on disk; a conversion takes "
        "%lld ms, writing its file %lld ms\n",
        name.c_str(), Rows(), largest, s_original.size(), static_cast<long long>(s_runTime.count() / 1000),
        static_cast<long long>(s_saveTime.count() / 1000));
}

void FaultTest::TearDownTestSuite() {
    s_original.clear();
    s_converted.clear();
}

void FaultTest::SetUp() {
    if (s_converted.empty()) {
        GTEST_SKIP() << "no reference conversion";
    }
    const char* given = std::getenv("QUORVANE_FAULT_SEED");
    // The seed is printed so that QUORVANE_FAULT_SEED can repeat a run's random moments.
    unsigned long seed = given && *given ? std::strtoul(given, nullptr, 10) : std::random_device{}();
    std::printf("[ seed     ] QUORVANE_FAULT_SEED=%lu\n", seed);
    random.seed(seed);
}

std::string FaultTest::FreshBook(const testing_support::TempFolder& in) const {
    std::string book = in / s_name;
    testing_support::WriteFile(book, s_original);
    return book;
}

std::vector<std::string> FaultTest::Leftovers(const testing_support::TempFolder& in) {
    std::vector<std::string> names = in.Files();
    std::erase(names, s_name);
    return names;
}

FaultTest::State FaultTest::ExpectOriginalOrConverted(const std::string& path) {
    // Byte equality with the original is checked first, since a file that was never replaced need
    // not be parsed.
    if (testing_support::ReadFile(path) == s_original) {
        return State::Original;
    }
    std::map<std::string, std::string> entries;
    try {
        entries = s_entries(path);
    } catch (const std::exception& error) {
        ADD_FAILURE() << path << " is neither the original nor a whole workbook: " << error.what();
        // A torn file is recorded as a failure but reported as Converted.
        return State::Converted;
    }
    EXPECT_TRUE(entries == s_converted) << path << " is neither the original nor the converted workbook";
    return State::Converted;
}

}  // namespace faults
