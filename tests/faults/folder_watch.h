// Notices a file being created or written in a folder (inotify), to tell when a save has begun
// writing; an unnamed temporary file counts, since writing to it is reported under a "#" name.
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

    // Waits up to timeout for a file in the folder to be created, written or moved in; false on timeout.
    bool WaitForWriting(std::chrono::milliseconds timeout);

private:
    int m_fd = -1;
};

}  // namespace faults
