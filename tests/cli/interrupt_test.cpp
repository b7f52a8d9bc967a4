// Ctrl+C during a batch of large workbooks: every file is left whole, converted or as it was.
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "host/file_host/file_host.h"
#include "host/xlsx/xlsx_book_writer.h"
#include "support/program_runner.h"
#include "support/temp_folder.h"
#include "support/test_files.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ReadFile;
using testing_support::TempFolder;

constexpr int kRows = 60000;
constexpr int kFiles = 6;

// kRows x 2 numbers, row r holding r and r + 0.5: large enough that a save takes a while.
std::string LargeBookBytes(const TempFolder& folder) {
    std::vector<host_contract::CellSpec> cells;
    for (int row = 1; row <= kRows; ++row) {
        cells.push_back(host_contract::Num(row, 1, row));
        cells.push_back(host_contract::Num(row, 2, row + 0.5));
    }
    std::string path = folder / "model.xlsx";
    testing_support::WriteZip(path, xlsx_test::BookParts(xlsx_test::FromSpec({{{"Data", cells}}})));
    std::string bytes = ReadFile(path);
    fs::remove(path);
    return bytes;
}

enum class State { Converted, AsItWas, Torn };

State StateOf(const std::string& path, const std::string& original) {
    if (ReadFile(path) == original) {
        return State::AsItWas;
    }
    try {
        host::FileHost host;
        auto app = host.CreateObject();
        auto sheet = app->Workbooks().Open(path)->Worksheets()[0];
        bool converted = sheet->Cells(1, 1).Stored().number == 2.54 &&
                         sheet->Cells(kRows, 2).Stored().number == (kRows + 0.5) * 2.54;
        app->Quit();
        return converted ? State::Converted : State::Torn;
    } catch (const std::exception&) {
        return State::Torn;
    }
}

// Sends SIGINT (count times, 5 ms apart: a signal sent while the last is pending would be lost)
// once the first file is reported converted, so that the second file is being converted.
testing_support::ProgramOutcome InterruptAfterTheFirstFile(const TempFolder& folder,
                                                           const std::vector<std::string>& books, int count) {
    std::vector<std::string> arguments{"-c", "0", "-j", "1"};
    arguments.insert(arguments.end(), books.begin(), books.end());
    testing_support::RunningProgram program(folder, arguments);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (program.OutSoFar().find("converted ") == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    for (int i = 0; i < count; ++i) {
        kill(program.Pid(), SIGINT);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return program.Wait();
}

TEST(Interrupt, FirstCtrlCFinishesTheCurrentFileAndStartsNoMore) {
    TempFolder folder;
    std::string original = LargeBookBytes(folder);
    std::vector<std::string> books;
    for (int i = 0; i < kFiles; ++i) {
        books.push_back(folder / ("book" + std::to_string(i) + ".xlsx"));
        testing_support::WriteFile(books.back(), original);
    }
    testing_support::ProgramOutcome outcome = InterruptAfterTheFirstFile(folder, books, 1);
    EXPECT_EQ(outcome.exit, 130) << outcome.err;
    // Files are taken in order: the converted ones first, every one reported, then untouched ones.
    size_t converted = 0;
    for (const std::string& book : books) {
        State state = StateOf(book, original);
        ASSERT_NE(state, State::Torn) << book;
        if (state == State::Converted) {
            EXPECT_EQ(&book, &books[converted]) << book << " was converted after one that was not";
            EXPECT_NE(outcome.out.find("converted " + book + " ("), std::string::npos) << outcome.out;
            ++converted;
        }
    }
    EXPECT_GE(converted, 1u);
    EXPECT_LT(converted, books.size()) << "the batch was not stopped";
    std::string closing = "quorvane-convert: interrupted after " + std::to_string(converted) +
                          " of 6 files: " + std::to_string(converted) + " converted, 0 failed, 0 unchanged in ";
    EXPECT_NE(outcome.err.find(closing), std::string::npos) << outcome.err;
    EXPECT_NE(outcome.err.find("; " + std::to_string(kFiles - converted) + " not started\n"), std::string::npos);
    EXPECT_EQ(folder.Files().size(), books.size() + 1);  // the books and the program's home
}

TEST(Interrupt, SecondCtrlCEndsAtOnceAndLeavesNoTornFile) {
    TempFolder folder;
    std::string original = LargeBookBytes(folder);
    std::vector<std::string> books;
    for (int i = 0; i < kFiles; ++i) {
        books.push_back(folder / ("book" + std::to_string(i) + ".xlsx"));
        testing_support::WriteFile(books.back(), original);
    }
    testing_support::ProgramOutcome outcome = InterruptAfterTheFirstFile(folder, books, 2);
    EXPECT_EQ(outcome.exit, 130) << outcome.err;
    EXPECT_NE(outcome.err.find("stopped at once"), std::string::npos) << outcome.err;
    size_t untouched = 0;
    for (const std::string& book : books) {
        State state = StateOf(book, original);
        EXPECT_NE(state, State::Torn) << book;
        untouched += state == State::AsItWas;
    }
    EXPECT_GE(untouched, 1u);
    // Only the hidden name a save gives its new file just before the rename may be left.
    for (const std::string& name : folder.Files()) {
        bool book = std::find_if(books.begin(), books.end(), [&](const std::string& path) {
                        return fs::path(path).filename() == name;
                    }) != books.end();
        EXPECT_TRUE(book || name == ".home" || name.find(".saving-") != std::string::npos) << name;
    }
}

}  // namespace
