// What the run history's tests share: quorvane-convert run as a user runs it, with a history
// folder of the test's own (XDG_STATE_HOME), and small workbooks of every format.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "host/xlsx/xlsx_book_writer.h"
#include "support/program_runner.h"
#include "support/temp_folder.h"

namespace history_test {

// quorvane-convert with the arguments, in this test program's environment: the fixture's own
// history and settings folders.
testing_support::ProgramOutcome Convert(std::vector<std::string> arguments);

// A workbook of one sheet of numbers in the format its name ends with: .xlsx, .xlsm, .xlsb, .xls
// or .ods; rows set its size. Answers the bytes written.
std::string WriteBook(const std::string& path, int rows = 20);

// Every file of the folder (not its sub-folders or hidden files), name to bytes.
std::map<std::string, std::string> Contents(const std::string& folder);

class HistoryTest : public ::testing::Test {
protected:
    // A history folder of the test's own, and an empty settings file.
    void SetUp() override;
    void TearDown() override;

    // The runs folder.
    std::string Runs() const { return state / "Quorvane/runs"; }
    // The run folders, oldest first.
    std::vector<std::string> RunFolders() const;
    nlohmann::json Journal(const std::string& runFolder) const;
    void Setting(const std::string& key, const std::string& value);

    testing_support::TempFolder files;
    testing_support::TempFolder state;
    testing_support::TempFolder config;
};

}  // namespace history_test
