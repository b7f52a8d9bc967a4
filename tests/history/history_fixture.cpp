#include "history/history_fixture.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "faults/numbers_book.h"
#include "host/ods/ods_writer.h"

extern char** environ;

namespace history_test {

namespace fs = std::filesystem;

Outcome Convert(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), QUORVANE_CONVERT);
    std::vector<char*> argv;
    for (std::string& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    xlsx_test::TempFolder capture;
    std::string outPath = capture / "out";
    std::string errPath = capture / "err";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = 0;
    Outcome outcome;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        waitpid(pid, &status, 0);
        outcome.exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    outcome.out = xlsx_test::ReadFile(outPath);
    outcome.err = xlsx_test::ReadFile(errPath);
    return outcome;
}

std::string WriteBook(const std::string& path, int rows) {
    std::string extension = fs::path(path).extension().string();
    if (extension == ".xls") {
        xlsx_test::WriteFile(path, xls_test::Compound(xls_test::Stream(faults::NumbersXls(rows, 4))));
    } else if (extension == ".xlsb") {
        xlsx_test::WriteZip(path, xlsb_test::BookParts(faults::XlsbNumbersBook(rows, 4)));
    } else if (extension == ".ods") {
        xlsx_test::WriteZip(path, faults::NumbersOds(rows, 4));
    } else {
        xlsx_test::Parts parts = xlsx_test::BookParts(faults::NumbersBook(rows, 4));
        if (extension == ".xlsm") {  // a macro-enabled workbook's main part
            for (auto& [name, content] : parts) {
                std::string from = "openxmlformats-officedocument.spreadsheetml.sheet.main+xml";
                if (size_t at = content.find(from); name == "[Content_Types].xml" && at != std::string::npos) {
                    content.replace(at, from.size(), "ms-excel.sheet.macroEnabled.main+xml");
                }
            }
        }
        xlsx_test::WriteZip(path, parts);
    }
    return xlsx_test::ReadFile(path);
}

std::map<std::string, std::string> Contents(const std::string& folder) {
    std::map<std::string, std::string> contents;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        std::string name = entry.path().filename().string();
        if (entry.is_regular_file() && name[0] != '.') {
            contents[name] = xlsx_test::ReadFile(entry.path().string());
        }
    }
    return contents;
}

void HistoryTest::SetUp() {
    setenv("XDG_STATE_HOME", state.Path().c_str(), 1);
    setenv("XDG_CONFIG_HOME", config.Path().c_str(), 1);
}

void HistoryTest::TearDown() {
    unsetenv("XDG_STATE_HOME");
    setenv("XDG_CONFIG_HOME", QUORVANE_TEST_HOME "/.config", 1);
}

std::vector<std::string> HistoryTest::RunFolders() const {
    std::vector<std::string> folders;
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(Runs(), error)) {
        folders.push_back(entry.path().string());
    }
    std::sort(folders.begin(), folders.end());
    return folders;
}

nlohmann::json HistoryTest::Journal(const std::string& runFolder) const {
    return nlohmann::json::parse(xlsx_test::ReadFile(runFolder + "/journal.json"));
}

void HistoryTest::Setting(const std::string& key, const std::string& value) {
    std::ofstream(config / "Brindlecote.conf", std::ios::app) << "[Quorvane]\n" << key << "=" << value << "\n";
}

}  // namespace history_test
