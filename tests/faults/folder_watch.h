// Notices a name appearing in a folder (inotify), to tell when a save has begun writing.
#pragma once

#include <chrono>
#include <string>

namespace faults {

class FolderWatch {
public:
    explicit FolderWatch(const std::string& folder);
    ~FolderWatch();
    FolderWatch(const FolderWatch&) = delete;
    FolderWatch& operator=(const FolderWatch&) = delete;

    // Waits up to timeout for a name to be created or moved into the folder; false on timeout.
    bool WaitForNewName(std::chrono::milliseconds timeout);

private:
    int m_fd = -1;
};

}  // namespace faults
