/*
 * Test helpers run quorvane-convert as a user would, write small workbooks in each supported
 * format, and read back folders and run journals. HistoryTest::SetUp points XDG_STATE_HOME and
 * XDG_CONFIG_HOME at the fixture's temporary folders. Convert, and any program a test starts this
 * way, inherits the test's environment, so its history lands in `state` and its settings are read
 * from `config`. RunFolders and Journal then inspect what the program left under `state`.
 */
#include "history/history_fixture.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "faults/numbers_book.h"
#include "host/ods/ods_book_writer.h"
#include "support/temp_folder.h"
#include "support/test_files.h"

namespace history_test {

namespace fs = std::filesystem;

testing_support::ProgramOutcome Convert(std::vector<std::string> arguments) {
    testing_support::TempFolder capture;
    testing_support::ProgramOptions options;
    // Inherited home passes the test's environment to the program, so the XDG folders set in SetUp
    // reach it.
    options.home = testing_support::ProgramHome::Inherited;
    return testing_support::RunProgram(capture, std::move(arguments), options);
}

std::string WriteBook(const std::string& path, int rows) {
    std::string extension = fs::path(path).extension().string();
    // Each format has its own writer. Any other extension, including .xlsm, falls through to an
    // xlsx package.
    if (extension == ".xls") {
        testing_support::WriteFile(path, xls_test::Compound(xls_test::BookStream(faults::NumbersXls(rows, 4))));
    } else if (extension == ".xlsb") {
        testing_support::WriteZip(path, xlsb_test::BookParts(faults::NumbersXlsb(rows, 4)));
    } else if (extension == ".ods") {
        testing_support::WriteZip(path, ods_test::BookParts(faults::NumbersOds(rows, 4)));
    } else {
        testing_support::Parts parts = xlsx_test::BookParts(faults::NumbersXlsx(rows, 4));
        if (extension == ".xlsm") {  // a macro-enabled workbook's main part
            for (auto& [name, content] : parts) {
                std::string from = "openxmlformats-officedocument.spreadsheetml.sheet.main+xml";
                // Only the first match in the content types part is replaced. Other parts are
                // searched but left unchanged.
                if (size_t at = content.find(from); name == "[Content_Types].xml" && at != std::string::npos) {
                    content.replace(at, from.size(), "ms-excel.sheet.macroEnabled.main+xml");
                }
            }
        }
        testing_support::WriteZip(path, parts);
    }
    // The bytes are read back from disk, so callers compare with exactly what was written.
    return testing_support::ReadFile(path);
}

std::map<std::string, std::string> Contents(const std::string& folder) {
    std::map<std::string, std::string> contents;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        std::string name = entry.path().filename().string();
        // A file name is never empty, so name[0] is always a real character. Names starting with
        // '.' are skipped as hidden.
        if (entry.is_regular_file() && name[0] != '.') {
            contents[name] = testing_support::ReadFile(entry.path().string());
        }
    }
    return contents;
}

void HistoryTest::SetUp() {
    setenv("XDG_STATE_HOME", state.Path().c_str(), 1);
    setenv("XDG_CONFIG_HOME", config.Path().c_str(), 1);
}

void HistoryTest::TearDown() {
    // The variables are set to fixed folders under QUORVANE_TEST_HOME, not saved and restored, so
    // the next test starts from known paths.
    setenv("XDG_STATE_HOME", QUORVANE_TEST_HOME "/.local/state", 1);
    setenv("XDG_CONFIG_HOME", QUORVANE_TEST_HOME "/.config", 1);
}

std::vector<std::string> HistoryTest::RunFolders() const {
    std::vector<std::string> folders;
    std::error_code error;
    // With an error_code the iterator ends at once when the runs folder does not exist, so a
    // history that kept nothing yields an empty list.
    for (const fs::directory_entry& entry : fs::directory_iterator(Runs(), error)) {
        folders.push_back(entry.path().string());
    }
    // Sorted by path name, so the callers' "oldest first" relies on run folder names sorting by
    // start.
    std::sort(folders.begin(), folders.end());
    return folders;
}

nlohmann::json HistoryTest::Journal(const std::string& runFolder) const {
    return nlohmann::json::parse(testing_support::ReadFile(runFolder + "/journal.json"));
}

void HistoryTest::Setting(const std::string& key, const std::string& value) {
    // Each call appends its own "[Quorvane]" header and key, so several calls add several sections
    // to one file.
    std::ofstream(config / "Brindlecote.conf", std::ios::app) << "[Quorvane]\n" << key << "=" << value << "\n";
}

}  // namespace history_test
