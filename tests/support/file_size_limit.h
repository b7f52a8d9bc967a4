// A file size limit on this process for a scope: writes past it fail with EFBIG (SIGXFSZ is ignored,
// as a full disk sends none), and root is held to it too. How tests make a save or a copy run out of
// disk.
#pragma once

#include <signal.h>
#include <sys/resource.h>

namespace testing_support {

class ScopedFileSizeLimit {
public:
    explicit ScopedFileSizeLimit(rlim_t bytes) {
        m_applied = getrlimit(RLIMIT_FSIZE, &m_previous) == 0;
        if (m_applied) {
            m_previousHandler = signal(SIGXFSZ, SIG_IGN);
            rlimit limit = m_previous;
            limit.rlim_cur = bytes;
            m_applied = setrlimit(RLIMIT_FSIZE, &limit) == 0;
        }
    }
    ~ScopedFileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &m_previous);
        signal(SIGXFSZ, m_previousHandler);
    }
    ScopedFileSizeLimit(const ScopedFileSizeLimit&) = delete;
    ScopedFileSizeLimit& operator=(const ScopedFileSizeLimit&) = delete;

    bool Applied() const { return m_applied; }

private:
    rlimit m_previous{};
    sighandler_t m_previousHandler = SIG_DFL;
    bool m_applied = false;
};

}  // namespace testing_support
