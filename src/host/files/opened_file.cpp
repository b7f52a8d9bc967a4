/*
 * Opens a workbook file for reading and keeps its path, descriptor and stat. Both constructors end
 * in Adopt, which takes the stat from the descriptor with fstat, so it describes the file actually
 * opened, and refuses an empty file; ReadAt loops over pread, and Head reads the file's start
 * through it.
 */
#include "host/files/opened_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "host/files/refusal.h"

namespace host {

std::string FolderOf(const std::string& path) {
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string BaseNameOf(const std::string& path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

OpenedFile::OpenedFile(std::string path) : m_path(std::move(path)) {
    struct stat st {};
    if (stat(m_path.c_str(), &st) != 0) {
        // A missing file, or a path through something that is no folder, is not found; any other
        // stat error is unreadable.
        if (errno == ENOENT || errno == ENOTDIR) {
            throw refusal::NotFound(m_path);
        }
        throw refusal::CannotRead(m_path, errno);
    }
    if (!S_ISREG(st.st_mode)) {
        throw refusal::NotAFile(m_path);
    }
    m_fd = open(m_path.c_str(), O_RDONLY | O_CLOEXEC);
    if (m_fd < 0) {
        throw refusal::CannotRead(m_path, errno);
    }
    Adopt();
}

OpenedFile::OpenedFile(std::string path, int fd) : m_path(std::move(path)), m_fd(fd) {
    Adopt();
}

void OpenedFile::Adopt() {
    if (fstat(m_fd, &m_opened) != 0) {
        int error = errno;
        // The descriptor is closed here because a constructor that throws runs no destructor; m_fd
        // = -1 keeps it from being closed twice.
        close(m_fd);
        m_fd = -1;
        throw refusal::CannotRead(m_path, error);
    }
    if (m_opened.st_size == 0) {
        close(m_fd);
        m_fd = -1;
        throw refusal::EmptyFile(m_path);
    }
}

OpenedFile::~OpenedFile() {
    if (m_fd >= 0) {
        close(m_fd);
    }
}

bool OpenedFile::ReadAt(uint64_t offset, char* buffer, size_t length) const {
    while (length > 0) {
        ssize_t got = pread(m_fd, buffer, length, static_cast<off_t>(offset));
        // An interrupted read is retried from the same place.
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            if (got == 0) {
                // A read of zero bytes means the file ended before length bytes were in; EIO gives
                // the caller's CannotRead an errno to name.
                errno = EIO;  // the file is shorter than it was
            }
            return false;
        }
        buffer += got;
        length -= static_cast<size_t>(got);
        offset += static_cast<uint64_t>(got);
    }
    return true;
}

std::string OpenedFile::Head(size_t length) const {
    // A 10-byte file asked for 512 bytes yields 10.
    std::string head(static_cast<size_t>(std::min<uint64_t>(length, Size())), '\0');
    if (!ReadAt(0, head.data(), head.size())) {
        throw refusal::CannotRead(m_path, errno);
    }
    return head;
}

}  // namespace host
