/*
 * Watches one folder through a non-blocking inotify descriptor and reports whether any create,
 * write or move-in event arrives within a timeout.
 */
#include "faults/folder_watch.h"

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <stdexcept>

namespace faults {

FolderWatch::FolderWatch(const std::string& folder) {
    m_fd = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    if (m_fd < 0 || inotify_add_watch(m_fd, folder.c_str(), IN_CREATE | IN_MODIFY | IN_MOVED_TO) < 0) {
        throw std::runtime_error("cannot watch " + folder);
    }
}

FolderWatch::~FolderWatch() {
    close(m_fd);
}

bool FolderWatch::WaitForWriting(std::chrono::milliseconds timeout) {
    pollfd ready{m_fd, POLLIN, 0};
    if (poll(&ready, 1, static_cast<int>(timeout.count())) <= 0) {
        return false;
    }
    alignas(inotify_event) char buffer[4096];
    // Reads until the non-blocking descriptor is empty, so the next wait sees only later events.
    while (read(m_fd, buffer, sizeof buffer) > 0) {
    }
    return true;
}

}  // namespace faults
