// A program run as a child process, for tests that kill it, starve it of disk or take its rights.
// The child's standard output and error come back through a pipe (a file limit does not touch it).
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace faults {

struct ChildOptions {
    std::vector<std::string> arguments;  // the program first
    // RLIMIT_FSIZE: writes past it fail with EFBIG (SIGXFSZ is ignored, as a full disk sends none).
    std::optional<rlim_t> fileSizeLimit;
    // Drops the right to write where the permission bits say no, also for root (bounding set).
    bool withoutOverridingPermissions = false;
};

struct ChildEnd {
    bool exited = false;  // on its own; otherwise killed by signal
    int exitCode = -1;
    int signal = 0;
    std::string output;  // standard output and error together
};

class ChildProcess {
public:
    explicit ChildProcess(const ChildOptions& options);
    explicit ChildProcess(std::vector<std::string> arguments)
        : ChildProcess(ChildOptions{std::move(arguments), {}, false}) {}
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t Pid() const { return m_pid; }
    // Whether it has ended, without waiting.
    bool HasEnded();
    void Kill();
    ChildEnd Wait();

private:
    void Drain(std::chrono::milliseconds timeout);

    pid_t m_pid = -1;
    int m_output = -1;
    std::optional<int> m_status;
    std::string m_captured;
};

// Whether permissions can be enforced on this process's children: true when not root, or when
// root may drop its overriding rights.
bool CanWithholdPermissionOverride();

}  // namespace faults
