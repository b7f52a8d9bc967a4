#include "host/files/safe_save.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <random>
#include <string>
#include <string_view>

#include "host/files/refusal.h"
#include "host/files/save_observer.h"

namespace host {

SafeSave::SafeSave(const OpenedFile& opened, const std::string& path, bool copy, WriteFault fault)
    : m_opened(opened), m_path(path), m_copy(copy), m_fault(std::move(fault)) {
    if (path.empty()) {
        throw refusal::SaveFailed(path, "no file name was given");
    }
    // The real file behind the path (a symbolic link is saved through); a copy may be new.
    char resolved[PATH_MAX];
    struct stat existing {};
    bool exists = stat(path.c_str(), &existing) == 0;
    if (exists && realpath(path.c_str(), resolved)) {
        m_target = resolved;
        m_targetStat = existing;
        if (copy && existing.st_dev == opened.Opened().st_dev && existing.st_ino == opened.Opened().st_ino) {
            throw refusal::SaveFailed(path, "a copy cannot replace the workbook it is a copy of");
        }
    } else if (!copy) {
        throw refusal::SaveFailed(path, "it can no longer be found: " + refusal::SystemReason(errno));
    } else if (realpath(FolderOf(path).c_str(), resolved)) {
        m_target = std::string(resolved) + "/" + BaseNameOf(path);
        m_targetStat = opened.Opened();  // a new copy gets the workbook's permissions
    } else {
        throw refusal::SaveFailed(path, "its folder cannot be found: " + refusal::SystemReason(errno));
    }
    // Permission bits count even for a privileged user: read-only means read-only.
    if (exists && ((m_targetStat.st_mode & 0222) == 0 || access(m_target.c_str(), W_OK) != 0)) {
        if (errno == EROFS) {
            throw refusal::SaveFailed(path, "the drive is read-only");
        }
        throw refusal::ReadOnlyFile(path);
    }
    std::string folder = FolderOf(m_target);
    struct stat folderStat {};
    if (stat(folder.c_str(), &folderStat) != 0 || (folderStat.st_mode & 0222) == 0 ||
        access(folder.c_str(), W_OK | X_OK) != 0) {
        throw refusal::ReadOnlyFolder(path, folder);
    }
}

SafeSave::~SafeSave() {
    Rollback();
}

bool SafeSave::Fail(int systemError) {
    if (m_reason.empty() && systemError != 0) {
        m_reason = refusal::SystemReason(systemError);
    }
    return false;
}

Failure SafeSave::Problem() const {
    if (m_changedElsewhere) {
        return refusal::ChangedElsewhere(m_path);
    }
    if (m_folderRefused) {
        return refusal::ReadOnlyFolder(m_path, FolderOf(m_target));
    }
    return refusal::SaveFailed(m_path, m_reason.empty() ? std::string("the new file could not be written") : m_reason);
}

void SafeSave::Rollback() {
    if (m_tempFd >= 0) {
        close(m_tempFd);
        m_tempFd = -1;
    }
    if (!m_tempPath.empty()) {
        unlink(m_tempPath.c_str());
        m_tempPath.clear();
    }
}

std::string SafeSave::TempPattern() const {
    return FolderOf(m_target) + "/." + BaseNameOf(m_target) + ".saving-XXXXXX";
}

bool SafeSave::Begin() {
    Rollback();
    m_reason.clear();
    m_folderRefused = false;
    m_changedElsewhere = false;
    std::string folder = FolderOf(m_target);
    // Unnamed until it is complete: a save killed midway leaves nothing in the folder.
    // The name is given later through /proc; without it, a named file from the start.
    bool unnamed = access("/proc/self/fd", X_OK) == 0;
    m_tempFd = unnamed ? open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600) : -1;
    if (m_tempFd < 0 && (!unnamed || errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
        std::string pattern = TempPattern();
        m_tempFd = mkostemp(pattern.data(), O_CLOEXEC);
        if (m_tempFd >= 0) {
            m_tempPath = pattern;
        }
    }
    if (m_tempFd < 0) {
        m_folderRefused = errno == EACCES || errno == EPERM;
        return Fail(errno);
    }
    m_writeEnd = 0;
    if (SaveObserver* observer = m_copy ? nullptr : CurrentSaveObserver()) {
        observer->WillWrite(m_opened);
    }
    return true;
}

bool SafeSave::WriteAt(uint64_t offset, const void* data, uint64_t length) {
    if (m_fault && m_fault(offset, length)) {
        return Fail(ENOSPC);
    }
    const char* bytes = static_cast<const char*>(data);
    while (length > 0) {
        ssize_t done = pwrite(m_tempFd, bytes, length, static_cast<off_t>(offset));
        if (done < 0 && errno == EINTR) {
            continue;
        }
        if (done <= 0) {
            return Fail(done < 0 ? errno : ENOSPC);
        }
        bytes += done;
        length -= static_cast<uint64_t>(done);
        offset += static_cast<uint64_t>(done);
    }
    m_writeEnd = std::max(m_writeEnd, offset);
    return true;
}

namespace {

// The pattern's trailing X's made letters and digits at random, as mkstemp makes them.
std::string FreshName(std::string pattern) {
    static constexpr std::string_view kLetters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    thread_local std::mt19937_64 random{std::random_device{}()};
    std::uniform_int_distribution<size_t> letter(0, kLetters.size() - 1);
    for (size_t at = pattern.find_last_not_of('X') + 1; at < pattern.size(); ++at) {
        pattern[at] = kLetters[letter(random)];
    }
    return pattern;
}

}  // namespace

// Gives the unnamed file a hidden name beside the target, for the rename that replaces it. The
// link itself claims the name: it fails on any name that exists, so no file is made to hold one.
bool SafeSave::NameTempFile() {
    if (!m_tempPath.empty()) {
        return true;
    }
    std::string procPath = "/proc/self/fd/" + std::to_string(m_tempFd);
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = FreshName(TempPattern());
        if (linkat(AT_FDCWD, procPath.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            m_tempPath = name;
            return true;
        }
        if (errno != EEXIST) {
            return false;
        }
    }
    return false;
}

bool SafeSave::Commit() {
    if (SaveObserver* observer = m_copy ? nullptr : CurrentSaveObserver()) {
        observer->Written(m_opened, m_tempFd);
    }
    // On disk before it replaces the original, with the original's permissions and owner.
    if (fsync(m_tempFd) != 0) {
        return Fail(errno);
    }
    if (fchmod(m_tempFd, m_targetStat.st_mode & 07777) != 0) {
        return Fail(errno);
    }
    if (fchown(m_tempFd, m_targetStat.st_uid, m_targetStat.st_gid) != 0) {
        // Only the owner's group may be given away without privileges; the mode still holds.
    }
    ReplaceNotice notice{m_copy ? nullptr : CurrentSaveObserver()};
    if (notice.observer) {
        notice.observer->BeforeReplace(m_opened, m_target, m_tempFd);
    }
    if (!NameTempFile()) {
        return Fail(errno);
    }
    if (close(m_tempFd) != 0) {
        m_tempFd = -1;
        return Fail(errno);
    }
    m_tempFd = -1;
    if (!m_copy && !StillAsOpened()) {
        m_changedElsewhere = true;
        return false;
    }
    if (rename(m_tempPath.c_str(), m_target.c_str()) != 0) {
        return Fail(errno);
    }
    notice.replaced = true;
    m_tempPath.clear();
    int folder = open(FolderOf(m_target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        fsync(folder);
        close(folder);
    }
    return true;
}

// Whether the file at the target is still the one that was opened, unchanged: another program,
// or another conversion of the same file, may have saved it since, and replacing it would undo
// that save unseen. The lock on the opened file makes this check and the rename that follows one
// step for every saver that takes it; it holds until the file is closed. Where there are no such
// locks (some network file systems) the check alone narrows the window.
bool SafeSave::StillAsOpened() const {
    const struct stat& opened = m_opened.Opened();
    bool locked = flock(m_opened.Fd(), LOCK_EX) == 0;
    struct stat now {};
    bool same = stat(m_target.c_str(), &now) == 0 && now.st_dev == opened.st_dev && now.st_ino == opened.st_ino &&
                now.st_size == opened.st_size && now.st_mtim.tv_sec == opened.st_mtim.tv_sec &&
                now.st_mtim.tv_nsec == opened.st_mtim.tv_nsec;
    if (locked && !same) {
        flock(m_opened.Fd(), LOCK_UN);  // the file stays open for reading; nobody must wait for it
    }
    return same;
}

void SafeSave::Start() {
    if (!Begin()) {
        throw Problem();
    }
}

void SafeSave::Append(const void* data, uint64_t length) {
    if (!WriteAt(m_writeEnd, data, length)) {
        throw Problem();
    }
}

void SafeSave::Finish() {
    if (!Commit()) {
        Rollback();
        throw Problem();
    }
}

void SafeSave::CopyOpened() {
    Start();
    std::string buffer(size_t{1} << 20, '\0');
    for (uint64_t offset = 0; offset < m_opened.Size(); offset += buffer.size()) {
        uint64_t length = std::min<uint64_t>(buffer.size(), m_opened.Size() - offset);
        if (!m_opened.ReadAt(offset, buffer.data(), length)) {
            throw refusal::SaveFailed(m_path, "the workbook could not be read again");
        }
        Append(buffer.data(), length);
    }
    Finish();
}

}  // namespace host
