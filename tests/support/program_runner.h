// quorvane-convert as a child process, for the tests that run it as a user does: its output into
// files, its input from a file, and a handle to signal it. Its home and XDG folders are never the
// user's: by default they lie in the test's own folder.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "support/temp_folder.h"

namespace testing_support {

struct ProgramOutcome {
    int exit = -1;  // -1 when it did not exit by itself
    std::string out;
    std::string err;
};

// Where the program finds its settings and keeps its run history.
enum class ProgramHome {
    // HOME and every XDG folder in the test's folder (".home"), whatever this process has.
    InFolder,
    // This test program's own environment, as it stands: the build's test home (test_home.cpp)
    // with the XDG_STATE_HOME and XDG_CONFIG_HOME a fixture has pointed at folders of its own.
    Inherited,
};

struct ProgramOptions {
    std::string stdinPath;  // empty for /dev/null
    ProgramHome home = ProgramHome::InFolder;
};

// Standard output and error go to ".stdout" and ".stderr" in folder, removed with the handle.
class RunningProgram {
public:
    RunningProgram(const TempFolder& folder, std::vector<std::string> arguments, const ProgramOptions& options = {});
    ~RunningProgram();
    RunningProgram(const RunningProgram&) = delete;
    RunningProgram& operator=(const RunningProgram&) = delete;

    pid_t Pid() const { return m_pid; }
    std::string OutSoFar() const;
    ProgramOutcome Wait();

private:
    pid_t m_pid = -1;
    std::string m_outPath;
    std::string m_errPath;
    bool m_waited = false;
};

ProgramOutcome RunProgram(const TempFolder& folder, std::vector<std::string> arguments,
                          const ProgramOptions& options = {});

// The program's path, for a test that starts it its own way (in a terminal).
std::string ProgramPath();

// The environment the program is given, as "NAME=value" entries.
std::vector<std::string> ProgramEnvironment(const TempFolder& folder, ProgramHome home = ProgramHome::InFolder);

}  // namespace testing_support
