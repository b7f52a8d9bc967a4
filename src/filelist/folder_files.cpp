#include "filelist/folder_files.h"

#include "filelist/add_folder.h"
#include "filelist/collapse_backslashes.h"
#include "host/failure.h"

namespace filelist {

bool IsKeptFile(const std::string& path, FileSystem& fileSystem) {
    constexpr int32_t kArchivedHidden = kAttributeArchive | kAttributeHidden;
    try {
        PathInfo info = fileSystem.Examine(path);
        return info.regularFile && info.attributes != kArchivedHidden;
    } catch (const host::Failure&) {
        return false;  // not an existing file
    }
}

void AppendFilesOfFolder(const std::string& folderEntry, const std::string& pattern, FileList& list,
                         FileSystem& fileSystem) {
    const std::string folder = folderEntry.substr(0, folderEntry.size() - 1);
    for (const std::string& name : ListFilesInFolder(folder, pattern, fileSystem)) {
        if (name.starts_with('~')) {
            continue;
        }
        const std::string path = folder + kPathSeparator + name;
        if (IsKeptFile(path, fileSystem)) {
            list.Append(CollapseBackslashes(path));
        }
    }
}

}  // namespace filelist
