// A workbook file opened for reading, as every file format's host reads it: the file stays open
// (so its identity at opening time is known when it is saved) and is read at offsets.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <string>

namespace host {

class OpenedFile {
public:
    // Opens the file at path. Fails with a refusal naming the file when it is missing, not a
    // regular file, unreadable or empty.
    explicit OpenedFile(std::string path);
    // Adopts fd, a file already open for reading (which it then owns), as the file at path.
    OpenedFile(std::string path, int fd);
    ~OpenedFile();
    OpenedFile(const OpenedFile&) = delete;
    OpenedFile& operator=(const OpenedFile&) = delete;

    const std::string& Path() const { return m_path; }
    int Fd() const { return m_fd; }
    uint64_t Size() const { return static_cast<uint64_t>(m_opened.st_size); }
    // The file as it was when opened: the save compares the file at the path with it.
    const struct stat& Opened() const { return m_opened; }
    void SetOpened(const struct stat& opened) { m_opened = opened; }

    // Reads length bytes at offset; false (with errno set) when they cannot all be read.
    bool ReadAt(uint64_t offset, char* buffer, size_t length) const;
    // Up to length bytes from the start (fewer for a shorter file). Fails with a refusal.
    std::string Head(size_t length) const;

private:
    void Adopt();

    std::string m_path;
    int m_fd = -1;
    struct stat m_opened {};
};

// The folder part of a path ("." when it has none, "/" for the root's files).
std::string FolderOf(const std::string& path);
// The last part of a path.
std::string BaseNameOf(const std::string& path);

}  // namespace host
