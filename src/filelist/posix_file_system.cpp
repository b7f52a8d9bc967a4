// The file system through POSIX calls. Names are bytes: a name that is not valid UTF-8 passes
// through unchanged. Listings take each entry's type from the directory itself where the file
// system records it, and examine entries relative to the open folder, so that a large tree costs
// little more than reading its folders.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>

#include "filelist/file_system.h"
#include "filelist/name_rules.h"
#include "host/contract/failure.h"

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
            return host::Failure(host::errors::kPathFileAccess,
                                 "Path/File access error (" + std::string(std::strerror(error)) + "): " + path);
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

std::string_view LastName(std::string_view path) {
    size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

bool IsHiddenName(std::string_view name) {
    return name.starts_with('.') && name != "." && name != "..";
}

// Examines name relative to the folder open as dirFd (AT_FDCWD: relative to the working folder,
// or an absolute path). Answers false with errno set when the entry cannot be examined.
bool InfoAt(int dirFd, const char* name, PathInfo& info) {
    struct stat status {};
    if (fstatat(dirFd, name, &status, AT_SYMLINK_NOFOLLOW) != 0) {
        return false;
    }
    int32_t attributes = 0;
    if (S_ISLNK(status.st_mode)) {
        attributes |= kAttributeReparsePoint;
        struct stat target {};
        if (fstatat(dirFd, name, &target, 0) == 0) {
            status = target;
        }
    }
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
    if (IsHiddenName(LastName(name))) {
        attributes |= kAttributeHidden;
    }
    info.attributes = attributes;
    return true;
}

// Calls visit(dirFd, entry) for every entry of folder but "." and "..".
void ReadFolder(const std::string& folder, const std::function<void(int, const dirent&)>& visit) {
    std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(folder.c_str()), closedir);
    if (!dir) {
        throw FailureFromErrno(errno, folder);
    }
    for (;;) {
        errno = 0;
        const dirent* entry = readdir(dir.get());
        if (entry == nullptr) {
            if (errno != 0) {
                throw FailureFromErrno(errno, folder);
            }
            return;
        }
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
            visit(dirfd(dir.get()), *entry);
        }
    }
}

template <typename T>
void SortByName(std::vector<T>& items, const std::function<const std::string&(const T&)>& nameOf) {
    std::vector<std::pair<std::string, size_t>> keys;
    keys.reserve(items.size());
    for (size_t i = 0; i < items.size(); ++i) {
        keys.emplace_back(NameOrderKey(nameOf(items[i])), i);
    }
    std::sort(keys.begin(), keys.end(), [&](const auto& a, const auto& b) {
        int order = a.first.compare(b.first);
        return order != 0 ? order < 0 : nameOf(items[a.second]) < nameOf(items[b.second]);
    });
    std::vector<T> sorted;
    sorted.reserve(items.size());
    for (const auto& key : keys) {
        sorted.push_back(std::move(items[key.second]));
    }
    items = std::move(sorted);
}

bool IsFolderEntry(int dirFd, const dirent& entry) {
    if (entry.d_type == DT_DIR) {
        return true;
    }
    if (entry.d_type != DT_LNK && entry.d_type != DT_UNKNOWN) {
        return false;
    }
    struct stat status {};
    return fstatat(dirFd, entry.d_name, &status, 0) == 0 && S_ISDIR(status.st_mode);
}

class PosixFileSystem : public FileSystem {
public:
    PathInfo Examine(const std::string& path) override {
        PathInfo info;
        if (!InfoAt(AT_FDCWD, WithoutTrailingSeparators(path).c_str(), info)) {
            throw FailureFromErrno(errno, path);
        }
        return info;
    }

    std::vector<std::string> SubFolders(const std::string& folder) override {
        std::vector<std::string> names;
        ReadFolder(folder, [&](int dirFd, const dirent& entry) {
            if (IsFolderEntry(dirFd, entry)) {
                names.emplace_back(entry.d_name);
            }
        });
        SortByName<std::string>(names, [](const std::string& name) -> const std::string& { return name; });
        return names;
    }

    std::vector<FoundFile> FindFiles(const std::string& folder, const std::string& pattern) override {
        std::vector<FoundFile> found;
        ReadFolder(folder, [&](int dirFd, const dirent& entry) {
            if (entry.d_type == DT_DIR || !MatchesWildcard(entry.d_name, pattern)) {
                return;
            }
            FoundFile file{entry.d_name, {}};
            // An entry that went away since the folder was read is simply not found.
            if (InfoAt(dirFd, entry.d_name, file.info) && (file.info.attributes & kAttributeDirectory) == 0) {
                found.push_back(std::move(file));
            }
        });
        SortByName<FoundFile>(found, [](const FoundFile& file) -> const std::string& { return file.name; });
        return found;
    }

    bool IsRootFolder(const std::string& path) override {
        struct stat self {};
        struct stat parent {};
        const std::string named = WithoutTrailingSeparators(path);
        return stat(named.c_str(), &self) == 0 && stat((named + "/..").c_str(), &parent) == 0 &&
               self.st_dev == parent.st_dev && self.st_ino == parent.st_ino;
    }
};

}  // namespace

FileSystem& RealFileSystem() {
    static PosixFileSystem fileSystem;
    return fileSystem;
}

}  // namespace filelist
