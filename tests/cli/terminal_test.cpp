// The progress line of quorvane-convert in a real terminal (a pseudo-terminal), and its absence
// when standard error is no terminal or the output is for a program.
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <regex>

#include "host/xlsx/xlsx_book_writer.h"
#include "support/program_runner.h"
#include "support/temp_folder.h"
#include "support/test_files.h"

namespace {

using testing_support::TempFolder;

struct TerminalOutcome {
    int exit = -1;
    std::string screen;  // everything written to the terminal, in order
};

// Runs the program on the slave side of a pseudo-terminal, so the program sees stderr as a
// terminal. Everything it writes is read from the master side.
TerminalOutcome RunInTerminal(const TempFolder& folder, std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), testing_support::ProgramPath());
    std::vector<char*> argv;
    for (std::string& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    std::vector<std::string> environment = testing_support::ProgramEnvironment(folder);
    std::vector<char*> envp;
    for (std::string& entry : environment) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);
    winsize size{};
    size.ws_row = 24;
    // A 200-column window keeps the progress line, with its temporary-folder paths, from being
    // cut, so the tests match whole lines.
    size.ws_col = 200;
    int master = -1;
    pid_t pid = forkpty(&master, nullptr, nullptr, &size);
    if (pid == 0) {
        execve(argv[0], argv.data(), envp.data());
        // If execve fails, the child leaves with 127 and does not run the parent's code. Leaving
        // through _exit skips the parent's cleanup.
        _exit(127);
    }
    TerminalOutcome outcome;
    if (pid < 0) {
        return outcome;
    }
    char buffer[4096];
    // The master is drained before waitpid. A child could otherwise block on a full terminal
    // buffer while the parent waits for it.
    for (ssize_t got; (got = read(master, buffer, sizeof buffer)) > 0;) {
        outcome.screen.append(buffer, static_cast<size_t>(got));  // ends with EIO when the child is gone
    }
    close(master);
    int status = 0;
    waitpid(pid, &status, 0);
    // A child ended by a signal reports exit -1.
    outcome.exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return outcome;
}

std::vector<std::string> Books(const TempFolder& folder) {
    std::vector<std::string> books;
    for (const char* name : {"a.xlsx", "b.xlsx"}) {
        books.push_back(folder / name);
        // Each book has one sheet S with A1 = 1 and A2 = 2, so two converted books make 4 cells.
        testing_support::WriteZip(books.back(),
                                  xlsx_test::BookParts(xlsx_test::FromSpec(
                                      {{{"S", {host_contract::Num(1, 1, 1), host_contract::Num(2, 1, 2)}}}})));
    }
    // The missing third path makes one failure, so a full run ends with exit 1.
    books.push_back(folder / "gone.xlsx");
    return books;
}

TEST(Terminal, ProgressLineUpdatesInPlaceAndGivesWayToTheClosingLine) {
    TempFolder folder;
    // A single job keeps the files in argument order, so a.xlsx is shown first and the counts
    // after two files are fixed.
    std::vector<std::string> arguments{"-c", "0", "-j", "1"};
    for (const std::string& book : Books(folder)) {
        arguments.push_back(book);
    }
    TerminalOutcome outcome = RunInTerminal(folder, arguments);
    EXPECT_EQ(outcome.exit, 1);
    const std::string& screen = outcome.screen;
    // "\r\033[K" returns the cursor to the line start and erases to the end of the line. This is
    // how each progress line overwrites the one before it.
    EXPECT_NE(screen.find("\r\033[K[0/3] 0 cells, 0 failed  " + folder / "a.xlsx"), std::string::npos) << screen;
    EXPECT_TRUE(std::regex_search(screen, std::regex("\r\033\\[K\\[2/3\\] 4 cells, 0 failed, [0-9.]+ files/s, "
                                                     "[0-9]+:[0-9]{2} left")))
        << screen;
    EXPECT_TRUE(std::regex_search(screen, std::regex("\r\033\\[K\\[3/3\\] 4 cells, 1 failed, ")));
    // The line is cleared before each line of text, and last of all before the closing line.
    EXPECT_NE(screen.find("\r\033[Kconverted " + folder / "b.xlsx"), std::string::npos);
    // The pseudo-terminal turns each "\n" into "\r\n", so the closing line is the last text and
    // ends with both.
    EXPECT_TRUE(std::regex_search(screen, std::regex("\r\033\\[K2 converted, 1 failed, 0 unchanged in [0-9.]+ s\r\n$")))
        << screen;
}

TEST(Terminal, NoProgressLineWhenQuietForJsonOrNotOnATerminal) {
    TempFolder folder;
    std::vector<std::string> books = Books(folder);
    for (const char* option : {"--quiet", "--json"}) {
        std::vector<std::string> arguments{"-c", "0", "-n", option};
        arguments.insert(arguments.end(), books.begin(), books.end());
        TerminalOutcome outcome = RunInTerminal(folder, arguments);
        EXPECT_EQ(outcome.exit, 1);
        // No escape byte at all and no progress counts show that neither option draws the line,
        // even on a terminal.
        EXPECT_EQ(outcome.screen.find('\033'), std::string::npos) << option << ": " << outcome.screen;
        EXPECT_EQ(outcome.screen.find("0 failed"), std::string::npos) << option;
    }
    std::vector<std::string> arguments{"-c", "0", "-n"};
    arguments.insert(arguments.end(), books.begin(), books.end());
    // With stderr redirected to a file rather than a terminal, stderr holds only the error for the
    // missing file. Neither stream has a carriage return or an escape.
    testing_support::ProgramOutcome piped = testing_support::RunProgram(folder, arguments);
    EXPECT_EQ(piped.exit, 1);
    EXPECT_EQ(piped.err, "quorvane-convert: \"" + folder / "gone.xlsx" +
                             "\" could not be found. It may have been moved, renamed or deleted.\n");
    EXPECT_EQ((piped.out + piped.err).find_first_of("\r\033"), std::string::npos);
}

}  // namespace
