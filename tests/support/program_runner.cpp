#include "support/program_runner.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>

#include "support/test_files.h"

extern char** environ;

namespace testing_support {

std::string ProgramPath() {
    return QUORVANE_CONVERT;
}

std::vector<std::string> ProgramEnvironment(const TempFolder& folder, ProgramHome home) {
    std::vector<std::string> environment;
    for (char** entry = environ; *entry; ++entry) {
        std::string text = *entry;
        if (home == ProgramHome::Inherited || (!text.starts_with("HOME=") && !text.starts_with("XDG_"))) {
            environment.push_back(text);
        }
    }
    if (home == ProgramHome::InFolder) {
        std::string folderHome = folder / ".home";
        std::filesystem::create_directories(folderHome);
        environment.push_back("HOME=" + folderHome);
        environment.push_back("XDG_CONFIG_HOME=" + folderHome + "/.config");
        environment.push_back("XDG_DATA_HOME=" + folderHome + "/.local/share");
        environment.push_back("XDG_STATE_HOME=" + folderHome + "/.local/state");
        environment.push_back("XDG_CACHE_HOME=" + folderHome + "/.cache");
    }
    return environment;
}

RunningProgram::RunningProgram(const TempFolder& folder, std::vector<std::string> arguments,
                               const ProgramOptions& options)
    : m_outPath(folder / ".stdout"), m_errPath(folder / ".stderr") {
    arguments.insert(arguments.begin(), ProgramPath());
    std::vector<char*> argv;
    for (std::string& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    std::vector<std::string> environment = ProgramEnvironment(folder, options.home);
    std::vector<char*> envp;
    for (std::string& entry : environment) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);
    std::string input = options.stdinPath.empty() ? "/dev/null" : options.stdinPath;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, input.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, m_outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, m_errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) {
        m_pid = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
}

RunningProgram::~RunningProgram() {
    if (m_pid > 0 && !m_waited) {
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
    }
    std::remove(m_outPath.c_str());
    std::remove(m_errPath.c_str());
}

std::string RunningProgram::OutSoFar() const {
    return ReadFile(m_outPath);
}

ProgramOutcome RunningProgram::Wait() {
    ProgramOutcome outcome;
    if (m_pid > 0) {
        int status = 0;
        waitpid(m_pid, &status, 0);
        m_waited = true;
        outcome.exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    outcome.out = ReadFile(m_outPath);
    outcome.err = ReadFile(m_errPath);
    return outcome;
}

ProgramOutcome RunProgram(const TempFolder& folder, std::vector<std::string> arguments, const ProgramOptions& options) {
    return RunningProgram(folder, std::move(arguments), options).Wait();
}

}  // namespace testing_support
