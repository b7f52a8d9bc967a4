/*
 * Starts the converter as a child process with posix_spawn and gathers what it did.
 * TestEnvironment builds the child's environment. The RunningProgram constructor spawns the child
 * with stdin taken from a file, and with stdout and stderr sent to two fixed files in the test
 * folder. Wait reaps the child and reads both files into an Outcome. The destructor kills and
 * reaps a child that was never waited for and deletes both files, so a test must take its Outcome
 * through Wait before the handle goes away.
 */
#include "program_runner.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>

#include "host/xlsx/book_writer.h"

extern char** environ;

namespace cli_test {

std::vector<std::string> TestEnvironment(const testing_support::TempFolder& folder) {
    std::vector<std::string> environment;
    // environ ends with a null pointer. Every inherited variable is kept except HOME and any XDG_
    // one, so the child never reaches the user's own settings folders.
    for (char** entry = environ; *entry; ++entry) {
        std::string text = *entry;
        if (!text.starts_with("HOME=") && !text.starts_with("XDG_")) {
            environment.push_back(text);
        }
    }
    std::string home = folder / ".home";
    std::filesystem::create_directories(home);
    environment.push_back("HOME=" + home);
    environment.push_back("XDG_CONFIG_HOME=" + home + "/.config");
    environment.push_back("XDG_DATA_HOME=" + home + "/.local/share");
    environment.push_back("XDG_STATE_HOME=" + home + "/.local/state");
    environment.push_back("XDG_CACHE_HOME=" + home + "/.cache");
    return environment;
}

RunningProgram::RunningProgram(const testing_support::TempFolder& folder, std::vector<std::string> arguments,
                               const std::string& stdinPath)
    : m_outPath(folder / ".stdout"), m_errPath(folder / ".stderr") {
    // The program path must be argv[0] and absolute or relative, because posix_spawn, unlike
    // posix_spawnp, does not search PATH.
    arguments.insert(arguments.begin(), QUORVANE_CONVERT);
    std::vector<char*> argv;
    for (std::string& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    std::vector<std::string> environment = TestEnvironment(folder);
    std::vector<char*> envp;
    for (std::string& entry : environment) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);
    std::string input = stdinPath.empty() ? "/dev/null" : stdinPath;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, input.c_str(), O_RDONLY, 0);
    // Each spawn truncates both files, so a later run in the same folder overwrites an earlier
    // run's output.
    posix_spawn_file_actions_addopen(&actions, 1, m_outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, m_errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) {
        // After a failed spawn, m_pid is -1. Wait then skips waitpid and reports exit -1, and the
        // destructor sends no signal.
        m_pid = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
}

RunningProgram::~RunningProgram() {
    // A child still running when the handle is destroyed is killed and reaped, so it cannot
    // outlive the test.
    if (m_pid > 0 && !m_waited) {
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
    }
    std::remove(m_outPath.c_str());
    std::remove(m_errPath.c_str());
}

std::string RunningProgram::OutSoFar() const {
    return xlsx_test::ReadFile(m_outPath);
}

Outcome RunningProgram::Wait() {
    Outcome outcome;
    if (m_pid > 0) {
        int status = 0;
        waitpid(m_pid, &status, 0);
        m_waited = true;
        outcome.exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    outcome.out = xlsx_test::ReadFile(m_outPath);
    outcome.err = xlsx_test::ReadFile(m_errPath);
    return outcome;
}

Outcome RunProgram(const testing_support::TempFolder& folder, std::vector<std::string> arguments,
                   const std::string& stdinPath) {
    // The temporary's Wait copies both files into the Outcome before the temporary's destructor
    // deletes them.
    return RunningProgram(folder, std::move(arguments), stdinPath).Wait();
}

}  // namespace cli_test
