// quorvane-convert run as a user runs it: argument lines, what it prints, its exit status and
// what becomes of the files.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "host/file_host/file_host.h"
#include "host/xlsx/xlsx_book_writer.h"
#include "support/program_runner.h"
#include "support/temp_folder.h"
#include "support/test_files.h"

namespace {

using testing_support::ProgramOutcome;
using testing_support::ReadFile;
using testing_support::RunProgram;
using testing_support::TempFolder;

// Two sheets, "One" active: One!A1 = 10, One!B2 = "label"; Two!B2 = 1, Two!B3 = 2.
std::string MakeBook(const TempFolder& folder, const std::string& name) {
    using namespace host_contract;
    // TempFolder's / yields a string path. The book is written as a zip of workbook parts, so the
    // program reads a real file.
    std::string path = folder / name;
    testing_support::WriteZip(
        path, xlsx_test::BookParts(xlsx_test::FromSpec(
                  {{{"One", {Num(1, 1, 10), Txt(2, 2, "label")}}, {"Two", {Num(2, 2, 1), Num(3, 2, 2)}}}, 0})));
    return path;
}

// Reads back through a separate FileHost instance, so the value checked is what the program saved
// to disk. The instance is quit before the value is returned.
double Stored(const std::string& path, size_t sheet, int32_t row, int32_t column) {
    host::FileHost host;
    auto app = host.CreateObject();
    auto book = app->Workbooks().Open(path);
    double value = book->Worksheets()[sheet]->Cells(row, column).Stored().number;
    app->Quit();
    return value;
}

TEST(Program, ConvertsEachScopeInPlace) {
    struct Case {
        std::vector<std::string> scope;
        double one, twoB2, twoB3;
    };
    // "Inch To Centimeter" turns 10 into 25.4, 1 into 2.54 and 2 into 5.08. No scope and
    // "workbook" convert all three cells. "active-sheet" and a bare "A1" reach only sheet One.
    // "Two!B3:C9" reaches only B3. "two!B:B" reaches both of Two's cells, so the sheet name
    // matches despite the lower case.
    const Case cases[] = {
        {{}, 25.4, 2.54, 5.08},
        {{"-s", "workbook"}, 25.4, 2.54, 5.08},
        {{"-s", "active-sheet"}, 25.4, 1, 2},
        {{"-s", "Two!B3:C9"}, 10, 1, 5.08},
        {{"--scope=two!B:B"}, 10, 2.54, 5.08},
        {{"-s", "A1"}, 25.4, 1, 2},
    };
    for (const Case& c : cases) {
        TempFolder folder;
        std::string book = MakeBook(folder, "book.xlsx");
        std::vector<std::string> arguments{"-c", "Inch To Centimeter"};
        arguments.insert(arguments.end(), c.scope.begin(), c.scope.end());
        arguments.push_back(book);
        ProgramOutcome outcome = RunProgram(folder, arguments);
        SCOPED_TRACE(testing::PrintToString(c.scope));
        EXPECT_EQ(outcome.exit, 0) << outcome.err;
        EXPECT_EQ(outcome.err, "");
        // rfind with position 0 only finds a match at the start, so this is a starts-with check on
        // the report line.
        EXPECT_EQ(outcome.out.rfind("converted " + book + " (", 0), 0u) << outcome.out;
        EXPECT_EQ(Stored(book, 0, 1, 1), c.one);
        EXPECT_EQ(Stored(book, 1, 2, 2), c.twoB2);
        EXPECT_EQ(Stored(book, 1, 3, 2), c.twoB3);
    }
}

TEST(Program, DryRunReportsAndLeavesTheFileByteForByte) {
    TempFolder folder;
    std::string book = MakeBook(folder, "book.xlsx");
    std::string before = ReadFile(book);
    // "-c 0" picks the conversion by its catalogue index, here the same Inch To Centimeter. "-n"
    // lists each change and the per-sheet counts (One 1, Two 2) without writing.
    ProgramOutcome outcome = RunProgram(folder, {"-c", "0", "-n", book});
    EXPECT_EQ(outcome.exit, 0);
    EXPECT_EQ(outcome.out, "would convert " + book +
                               " (3 cells: One 1, Two 2)\n"
                               "  One!A1: 10 -> 25.4\n  Two!B2: 1 -> 2.54\n  Two!B3: 2 -> 5.08\n");
    EXPECT_EQ(ReadFile(book), before);
}

TEST(Program, OutputDirKeepsTheOriginalAndRefusesToOverwrite) {
    TempFolder folder;
    std::string book = MakeBook(folder, "book.xlsx");
    std::string before = ReadFile(book);
    std::string out = folder / "out";
    std::filesystem::create_directory(out);
    ProgramOutcome first = RunProgram(folder, {"-c", "0", "-o", out, book});
    EXPECT_EQ(first.exit, 0) << first.err;
    EXPECT_EQ(ReadFile(book), before);
    EXPECT_EQ(Stored(out + "/book.xlsx", 0, 1, 1), 25.4);

    ProgramOutcome second = RunProgram(folder, {"-c", "0", "-o", out, book});
    EXPECT_EQ(second.exit, 1);
    EXPECT_NE(second.err.find("already exists; use --force"), std::string::npos) << second.err;
    EXPECT_EQ(Stored(out + "/book.xlsx", 0, 1, 1), 25.4);

    // The forced run converts with index 1 and gives exactly 10 times the factor. This shows its
    // input was the untouched original 10, not the earlier output 25.4.
    ProgramOutcome forced = RunProgram(folder, {"-c", "1", "-o", out, "--force", book});
    EXPECT_EQ(forced.exit, 0) << forced.err;
    EXPECT_EQ(Stored(out + "/book.xlsx", 0, 1, 1), 10 * 0.393700787401575);
}

TEST(Program, ABadFileAmongGoodOnesFailsAloneAndIsLeftAsItWas) {
    TempFolder folder;
    std::string first = MakeBook(folder, "a.xlsx");
    std::string bad = folder / "b.xlsx";
    testing_support::WriteFile(bad, "this is no workbook");
    std::string last = MakeBook(folder, "c.xlsx");
    // Two jobs handle four paths: two good books, one file that is no workbook, and one that does
    // not exist. Both bad paths fail, both good ones convert, and the exit is 1.
    ProgramOutcome outcome = RunProgram(folder, {"-c", "0", "-j", "2", first, bad, last, folder / "missing.xlsx"});
    EXPECT_EQ(outcome.exit, 1);
    EXPECT_EQ(ReadFile(bad), "this is no workbook");
    EXPECT_EQ(Stored(first, 0, 1, 1), 25.4);
    EXPECT_EQ(Stored(last, 0, 1, 1), 25.4);
    EXPECT_NE(outcome.err.find("b.xlsx"), std::string::npos) << outcome.err;
    EXPECT_NE(outcome.err.find("missing.xlsx"), std::string::npos) << outcome.err;
    EXPECT_NE(outcome.out.find("2 converted, 2 failed"), std::string::npos) << outcome.out;
}

TEST(Program, UsageErrorsExitWithTwoAndChangeNothing) {
    TempFolder folder;
    std::string book = MakeBook(folder, "book.xlsx");
    std::string before = ReadFile(book);
    // The four usage errors are a missing -c, an unknown conversion label, an unknown option and a
    // scope that cannot be read. Each must exit 2, print the help hint and leave stdout empty.
    for (std::vector<std::string> arguments : std::vector<std::vector<std::string>>{
             {book}, {"-c", "Furlong To Meter", book}, {"-c", "0", "--bogus", book}, {"-c", "0", "-s", "Z", book}}) {
        ProgramOutcome outcome = RunProgram(folder, arguments);
        EXPECT_EQ(outcome.exit, 2);
        EXPECT_NE(outcome.err.find("Try 'quorvane-convert --help' for more information."), std::string::npos);
        EXPECT_EQ(outcome.out, "");
    }
    EXPECT_EQ(ReadFile(book), before);
}

TEST(Program, JsonReportParsesBack) {
    TempFolder folder;
    std::string book = MakeBook(folder, "book.xlsx");
    // With --json, the failure of the missing file appears only inside the report. stderr stays
    // empty while the exit is still 1.
    ProgramOutcome outcome = RunProgram(folder, {"-c", "0", "--json", book, folder / "gone.xlsx"});
    EXPECT_EQ(outcome.exit, 1);
    EXPECT_EQ(outcome.err, "");
    nlohmann::json report = nlohmann::json::parse(outcome.out);
    EXPECT_EQ(report["conversion"], "Inch To Centimeter");
    ASSERT_EQ(report["files"].size(), 2u);
    EXPECT_EQ(report["files"][0]["status"], "converted");
    EXPECT_EQ(report["files"][0]["cellsConverted"], 3);
    EXPECT_EQ(report["files"][0]["sheets"][1]["sheet"], "Two");
    EXPECT_EQ(report["files"][0]["firstChanges"][0]["after"], 25.4);
    EXPECT_EQ(report["files"][1]["status"], "failed");
    EXPECT_NE(report["files"][1]["error"].get<std::string>().find("gone.xlsx"), std::string::npos);
    EXPECT_EQ(report["summary"]["failed"], 1);
}

TEST(Program, RecursiveTakesTheTreesWorkbooksInScanOrder) {
    TempFolder folder;
    std::filesystem::create_directories(folder / "tree/sub");
    MakeBook(folder, "tree/b.xlsx");
    MakeBook(folder, "tree/A.XLSM");
    MakeBook(folder, "tree/sub/c.xlsx");
    // The tree holds two .xlsx files, one .XLSM, a file named with a leading ~ and a text file.
    // Only some of these are taken by the scan.
    MakeBook(folder, "tree/~draft.xlsx");
    testing_support::WriteFile(folder / "tree/notes.txt", "not a workbook");
    ProgramOutcome outcome = RunProgram(folder, {"-c", "0", "-q", "-r", folder / "tree"});
    EXPECT_EQ(outcome.exit, 0) << outcome.err;
    EXPECT_EQ(outcome.out, "");
    // Limited to xlsm, the dry run still matches A.XLSM despite the upper case and lists it first.
    // The trailing slash on the folder is accepted.
    ProgramOutcome dry = RunProgram(folder, {"-c", "0", "-n", "-r", "--extension", "xlsm", folder / "tree/"});
    EXPECT_EQ(dry.out.rfind("would convert " + folder / "tree/A.XLSM", 0), 0u) << dry.out;
    EXPECT_EQ(Stored(folder / "tree/sub/c.xlsx", 0, 1, 1), 25.4);
    // The first recursive run reached sub/c.xlsx but left the ~-prefixed book at 10, so the scan
    // passes over it.
    EXPECT_EQ(Stored(folder / "tree/~draft.xlsx", 0, 1, 1), 10);

    // Without -r, a folder argument is a failure of that path (exit 1), not a usage error.
    ProgramOutcome notRecursive = RunProgram(folder, {"-c", "0", folder / "tree"});
    EXPECT_EQ(notRecursive.exit, 1);
    EXPECT_NE(notRecursive.err.find("is a folder; use --recursive"), std::string::npos);
}

TEST(Program, HelpVersionAndList) {
    TempFolder folder;
    ProgramOutcome help = RunProgram(folder, {"--help"});
    EXPECT_EQ(help.exit, 0);
    EXPECT_EQ(help.out.rfind("Usage: quorvane-convert -c CONVERSION [OPTION]... PATH...\n", 0), 0u);
    ProgramOutcome version = RunProgram(folder, {"--version"});
    EXPECT_EQ(version.out.rfind("quorvane-convert (Quorvane) ", 0), 0u);
    ProgramOutcome list = RunProgram(folder, {"--list"});
    // --list shows each conversion with its catalogue index. The last index, 37, is a temperature
    // conversion.
    EXPECT_NE(list.out.find("37  Fahrenheit To Celcius"), std::string::npos);
}

}  // namespace
