// The file system as the folder services see it: a path's attribute word, directory listings, and
// the platform's errors as numbered failures. The real one works on POSIX; tests put their own in
// front of it to make folders unreadable (running as root, a test cannot rely on permissions).
#pragma once

#include <compare>
#include <cstdint>
#include <string>
#include <vector>

namespace filelist {

// Attribute bits. The rules compare whole words, so what each bit means here matters:
inline constexpr int32_t kAttributeReadOnly = 1;         // the owner may not write
inline constexpr int32_t kAttributeHidden = 2;           // the name begins with '.'
inline constexpr int32_t kAttributeSystem = 4;           // never set here
inline constexpr int32_t kAttributeDirectory = 16;       // a folder, links followed
inline constexpr int32_t kAttributeArchive = 32;         // every regular file, links followed
inline constexpr int32_t kAttributeReparsePoint = 1024;  // a symbolic link

// What a path finally leads to, links followed: equal ids are the same folder or file.
struct FileId {
    uint64_t device = 0;
    uint64_t inode = 0;
    auto operator<=>(const FileId&) const = default;
};

struct PathInfo {
    int32_t attributes = 0;
    bool regularFile = false;  // links followed
    FileId id;
};

// An entry of a file search, with what Examine would answer for it.
struct FoundFile {
    std::string name;
    PathInfo info;
};

class FileSystem {
public:
    virtual ~FileSystem() = default;

    // The path's attributes (trailing separators ignored: a link named "dir/" is still a link).
    // Never opens the path, so a pipe or a device cannot block. Throws host::Failure: 70 when
    // access is refused, 76 when the path or a folder on it does not exist, 75 otherwise.
    virtual PathInfo Examine(const std::string& path) = 0;
    // The names of folder's sub-folders (links followed), in listing order (see NameOrderLess).
    // Throws like Examine.
    virtual std::vector<std::string> SubFolders(const std::string& folder) = 0;
    // The entries of folder that are not folders and whose names match the wildcard pattern
    // (see MatchesWildcard), hidden ones included, in listing order. Throws like Examine.
    virtual std::vector<FoundFile> FindFiles(const std::string& folder, const std::string& pattern) = 0;
    // True for the top of the tree, the one folder that is its own parent; false when unknown.
    virtual bool IsRootFolder(const std::string& path) = 0;
};

// The computer's own file system.
FileSystem& RealFileSystem();

}  // namespace filelist
