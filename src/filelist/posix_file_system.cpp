// The file system through POSIX calls. Names are bytes: a name that is not valid UTF-8 passes
// through unchanged.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include "filelist/file_system.h"
#include "filelist/name_rules.h"
#include "host/failure.h"

namespace filelist {

namespace {

host::Failure FailureFromErrno(int error, const std::string& path) {
    switch (error) {
        case EACCES:
        case EPERM:
            return host::Failure(host::errors::kPermissionDenied, "Permission denied: " + path);
        case ENOENT:
        case ENOTDIR:
            return host::Failure(host::errors::kPathNotFound, "Path not found: " + path);
        default:
            return host::Failure(75, "Path/File access error (" + std::string(std::strerror(error)) + "): " + path);
    }
}

// "/a/b//" names "/a/b"; the root stays "/".
std::string WithoutTrailingSeparators(const std::string& path) {
    size_t end = path.find_last_not_of('/');
    if (end == std::string::npos) {
        return path.empty() ? path : "/";
    }
    return path.substr(0, end + 1);
}

bool IsHiddenName(const std::string& path) {
    std::string_view name(path);
    size_t slash = name.rfind('/');
    if (slash != std::string_view::npos) {
        name.remove_prefix(slash + 1);
    }
    return name.starts_with('.') && name != "." && name != "..";
}

EntryKind KindOf(mode_t mode) {
    return S_ISDIR(mode) ? EntryKind::Folder : S_ISREG(mode) ? EntryKind::File : EntryKind::Other;
}

class PosixFileSystem : public FileSystem {
public:
    PathInfo Examine(const std::string& path) override {
        const std::string named = WithoutTrailingSeparators(path);
        struct stat status {};
        if (lstat(named.c_str(), &status) != 0) {
            throw FailureFromErrno(errno, path);
        }
        int32_t attributes = 0;
        if (S_ISLNK(status.st_mode)) {
            attributes |= kAttributeReparsePoint;
            struct stat target {};
            if (stat(named.c_str(), &target) == 0) {
                status = target;
            }
        }
        PathInfo info;
        info.regularFile = S_ISREG(status.st_mode);
        info.id = {static_cast<uint64_t>(status.st_dev), static_cast<uint64_t>(status.st_ino)};
        if (S_ISDIR(status.st_mode)) {
            attributes |= kAttributeDirectory;
        }
        if (info.regularFile) {
            attributes |= kAttributeArchive;
        }
        if ((status.st_mode & S_IWUSR) == 0 && !S_ISLNK(status.st_mode)) {
            attributes |= kAttributeReadOnly;
        }
        if (IsHiddenName(named)) {
            attributes |= kAttributeHidden;
        }
        info.attributes = attributes;
        return info;
    }

    std::vector<DirectoryEntry> List(const std::string& folder) override {
        std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(folder.c_str()), closedir);
        if (!dir) {
            throw FailureFromErrno(errno, folder);
        }
        std::vector<DirectoryEntry> entries;
        for (;;) {
            errno = 0;
            const dirent* entry = readdir(dir.get());
            if (entry == nullptr) {
                if (errno != 0) {
                    throw FailureFromErrno(errno, folder);
                }
                break;
            }
            std::string name = entry->d_name;
            if (name == "." || name == "..") {
                continue;
            }
            entries.push_back({std::move(name), KindOf(dirfd(dir.get()), *entry)});
        }
        std::sort(entries.begin(), entries.end(),
                  [](const DirectoryEntry& a, const DirectoryEntry& b) { return NameOrderLess(a.name, b.name); });
        return entries;
    }

    bool IsRootFolder(const std::string& path) override {
        struct stat self {};
        struct stat parent {};
        const std::string named = WithoutTrailingSeparators(path);
        return stat(named.c_str(), &self) == 0 && stat((named + "/..").c_str(), &parent) == 0 &&
               self.st_dev == parent.st_dev && self.st_ino == parent.st_ino;
    }

private:
    // The entry's type from the listing itself where the file system gives it, so that plain
    // files and folders cost no further call.
    static EntryKind KindOf(int dirFd, const dirent& entry) {
        switch (entry.d_type) {
            case DT_DIR:
                return EntryKind::Folder;
            case DT_REG:
                return EntryKind::File;
            case DT_LNK:
            case DT_UNKNOWN: {
                struct stat status {};
                if (fstatat(dirFd, entry.d_name, &status, 0) != 0) {
                    return EntryKind::Other;
                }
                return filelist::KindOf(status.st_mode);
            }
            default:
                return EntryKind::Other;
        }
    }
};

}  // namespace

FileSystem& RealFileSystem() {
    static PosixFileSystem fileSystem;
    return fileSystem;
}

}  // namespace filelist
