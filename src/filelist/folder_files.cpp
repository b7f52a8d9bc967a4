#include "filelist/folder_files.h"

#include "filelist/collapse_backslashes.h"

namespace filelist {

bool IsKeptFile(const PathInfo& info) {
    constexpr int32_t kArchivedHidden = kAttributeArchive | kAttributeHidden;
    return info.regularFile && info.attributes != kArchivedHidden;
}

void AppendFilesOfFolder(const std::string& folderEntry, const std::string& pattern, FileList& list,
                         FileSystem& fileSystem) {
    const std::string folder = folderEntry.substr(0, folderEntry.size() - 1);
    // The listing has read each file's attributes already; the rule uses them as read.
    for (const FoundFile& file : FindFilesIn(folder, pattern, fileSystem)) {
        if (!file.name.starts_with('~') && IsKeptFile(file.info)) {
            list.Append(CollapseBackslashes(folder + kPathSeparator + file.name));
        }
    }
}

void AppendFilesOfTree(const std::string& folder, const std::string& pattern, FileList& list,
                       const WalkServices& walk) {
    std::vector<std::string> folderList{folder + kPathSeparator};
    GetSubDirectories2016(folderList, true, walk);
    for (const std::string& entry : folderList) {
        AppendFilesOfFolder(entry, pattern, list, walk.fileSystem);
    }
}

}  // namespace filelist
