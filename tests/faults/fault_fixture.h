// What the fault tests share: the converter program, a large generated workbook and its fully
// converted form (converted once per test program, in a folder of its own), and a folder per test.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "faults/child_process.h"
#include "host/xlsx/xlsx_book_writer.h"
#include "support/temp_folder.h"
#include "support/test_files.h"

namespace faults {

// A whole number from the environment, or the fallback.
int EnvironmentNumber(const char* name, int fallback);

// quorvane-convert with the given conversion (catalogue index) on one workbook, quiet.
std::vector<std::string> ConvertCommand(const std::string& book, int conversion = 0);

class FaultTest : public ::testing::Test {
protected:
    // The .xlsx workbook; a suite of another format makes its own with SetUpBook.
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    // Writes the suite's workbook (a zip of these parts) under name, and converts it once.
    static void SetUpBook(const std::string& name, const testing_support::Parts& parts);
    // What a whole workbook holds, to compare; throws when the file is torn.
    using Entries = std::function<std::map<std::string, std::string>(const std::string& path)>;
    // The same for a workbook of any format, given whole, and what a whole one holds.
    static void SetUpFile(const std::string& name, const std::string& bytes, Entries entries);
    // The number of rows the fault tests' workbooks have (QUORVANE_FAULT_ROWS).
    static int Rows();
    void SetUp() override;

    // The original workbook, anew, in a fresh folder; returns its path.
    std::string FreshBook(const testing_support::TempFolder& in) const;
    // The names in the folder besides the workbook.
    static std::vector<std::string> Leftovers(const testing_support::TempFolder& folder);

    // Fails the test unless path holds the original bytes or the complete converted workbook;
    // says which.
    enum class State { Original, Converted };
    State ExpectOriginalOrConverted(const std::string& path);

    static std::string s_name;  // of the workbook in its folder
    static Entries s_entries;
    static std::string s_original;                          // bytes
    static std::map<std::string, std::string> s_converted;  // entries after one conversion
    static std::chrono::microseconds s_runTime;             // a whole conversion
    static std::chrono::microseconds s_saveTime;            // from the new file's creation to the end
    testing_support::TempFolder folder;
    std::mt19937_64 random;
};

}  // namespace faults
