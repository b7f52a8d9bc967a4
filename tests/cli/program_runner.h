// quorvane-convert as a child process, for the tests of batches: its output into files, its input
// from a file, HOME and XDG folders in the test's own folder, and a handle to signal it.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "support/temp_folder.h"

namespace cli_test {

struct Outcome {
    int exit = -1;  // -1 when it did not exit by itself
    std::string out;
    std::string err;
};

class RunningProgram {
public:
    // stdinPath: empty for /dev/null.
    RunningProgram(const testing_support::TempFolder& folder, std::vector<std::string> arguments,
                   const std::string& stdinPath = {});
    ~RunningProgram();

    pid_t Pid() const { return m_pid; }
    std::string OutSoFar() const;
    Outcome Wait();

private:
    pid_t m_pid = -1;
    std::string m_outPath;
    std::string m_errPath;
    bool m_waited = false;
};

Outcome RunProgram(const testing_support::TempFolder& folder, std::vector<std::string> arguments,
                   const std::string& stdinPath = {});

// The environment a test gives the program: the test's own HOME and XDG folders.
std::vector<std::string> TestEnvironment(const testing_support::TempFolder& folder);

}  // namespace cli_test
