/*
 * Runs a program as a forked child whose standard output and error both go into one pipe,
 * optionally under a file size limit or without root's rights to override permission bits. The
 * constructor forks, and the parent keeps the pipe's read end. Drain empties that end into
 * m_captured, and HasEnded or Wait reap the child into m_status, which Kill and the destructor
 * check before they signal. Output is read before any blocking wait, so a child that writes more
 * than the pipe holds cannot stall the wait.
 */
#include "faults/child_process.h"

#include <fcntl.h>
#include <linux/capability.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <stdexcept>

namespace faults {

namespace {

constexpr int kOverridingCapabilities[] = {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER};

// Between fork and exec: only async-signal-safe calls.
[[noreturn]] void RunChild(const ChildOptions& options, char* const* argv, int outputWrite) {
    // dup2 clears close-on-exec on the copies, so stdout and stderr survive execv while the
    // original pipe ends, opened with O_CLOEXEC, close.
    dup2(outputWrite, STDOUT_FILENO);
    dup2(outputWrite, STDERR_FILENO);
    int devNull = open("/dev/null", O_RDONLY);
    dup2(devNull, STDIN_FILENO);
    if (options.fileSizeLimit) {
        signal(SIGXFSZ, SIG_IGN);
        rlimit limit{*options.fileSizeLimit, *options.fileSizeLimit};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) {
            // 126 marks a setup failure and 127 a failed execv, both before the program itself
            // runs.
            _exit(126);
        }
    }
    if (options.withoutOverridingPermissions && geteuid() == 0) {
        for (int capability : kOverridingCapabilities) {
            if (prctl(PR_CAPBSET_DROP, capability, 0, 0, 0) != 0) {
                _exit(126);
            }
        }
    }
    execv(argv[0], argv);
    _exit(127);
}

}  // namespace

ChildProcess::ChildProcess(const ChildOptions& options) {
    // The strings are copied and argv is built before fork, so the child allocates nothing between
    // fork and exec.
    std::vector<std::string> arguments = options.arguments;
    std::vector<char*> argv;
    for (std::string& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    int pipeEnds[2];
    if (pipe2(pipeEnds, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe failed");
    }
    m_pid = fork();
    if (m_pid == 0) {
        RunChild(options, argv.data(), pipeEnds[1]);
    }
    // The parent must drop its write end, or the read end would never reach end-of-file and Wait
    // would keep draining.
    close(pipeEnds[1]);
    m_output = pipeEnds[0];
    if (m_pid < 0) {
        throw std::runtime_error("fork failed");
    }
}

ChildProcess::~ChildProcess() {
    if (!m_status) {
        Kill();
        Wait();
    }
    if (m_output >= 0) {
        close(m_output);
    }
}

void ChildProcess::Drain(std::chrono::milliseconds timeout) {
    if (m_output < 0) {
        return;
    }
    pollfd ready{m_output, POLLIN, 0};
    if (poll(&ready, 1, static_cast<int>(timeout.count())) <= 0) {
        return;
    }
    char buffer[4096];
    ssize_t got = read(m_output, buffer, sizeof buffer);
    if (got > 0) {
        m_captured.append(buffer, static_cast<size_t>(got));
    } else {
        close(m_output);
        m_output = -1;
    }
}

bool ChildProcess::HasEnded() {
    if (!m_status) {
        Drain(std::chrono::milliseconds(0));
        int status = 0;
        if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
            m_status = status;
        }
    }
    return m_status.has_value();
}

void ChildProcess::Kill() {
    if (!m_status) {
        // Not once reaped, since the pid could by then belong to another process.
        kill(m_pid, SIGKILL);
    }
}

ChildEnd ChildProcess::Wait() {
    while (m_output >= 0) {
        Drain(std::chrono::milliseconds(100));
    }
    if (!m_status) {
        int status = 0;
        waitpid(m_pid, &status, 0);
        m_status = status;
    }
    ChildEnd end;
    end.exited = WIFEXITED(*m_status);
    end.exitCode = end.exited ? WEXITSTATUS(*m_status) : -1;
    end.signal = WIFSIGNALED(*m_status) ? WTERMSIG(*m_status) : 0;
    end.output = m_captured;
    return end;
}

bool CanWithholdPermissionOverride() {
    if (geteuid() != 0) {
        return true;
    }
    // The drop is tried in a throwaway child so this process keeps its own bounding set; exit 0
    // means the drop succeeded.
    pid_t pid = fork();
    if (pid == 0) {
        _exit(prctl(PR_CAPBSET_DROP, CAP_DAC_OVERRIDE, 0, 0, 0) == 0 ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace faults
