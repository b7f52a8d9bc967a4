// The folder services behind the folder scan, the drop of a folder and the sample loader: the
// breadth-first walk over a folder tree, the listing of a folder's files and the tests they use.
// A folder list holds folder paths that each end in a separator.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "dialogue/prompts.h"
#include "filelist/file_system.h"

namespace filelist {

struct WalkServices {
    dialogue::Prompts& prompts;           // the "Application Error" box of the walk
    std::function<void()> processEvents;  // lets pending window events run; may be empty
    FileSystem& fileSystem = RealFileSystem();
};

// Extends folderList with the sub-folders of its folders (with recursive, at every depth),
// breadth-first, each folder's sub-folders in listing order. Not followed: paths the platform
// cannot reach (PATH_MAX), odd names, protected folders (attribute word 22 or 1046) other than the root,
// and links that lead to a folder already in the walk. A folder whose sub-folders cannot be read
// for want of permission, or that has gone, is removed from the list; nothing is shown for it.
// Other failures are reported in the "Application Error" box of the walk, which then goes on.
void GetSubDirectories2016(std::vector<std::string>& folderList, bool recursive, const WalkServices& services);

// The names of the regular files (links followed) in folder that match the wildcard pattern,
// hidden files included, in listing order. A folder that cannot be listed yields no names.
std::vector<std::string> ListFilesInFolder(const std::string& folder, const std::string& pattern,
                                           FileSystem& fileSystem = RealFileSystem());

// Like ListFilesInFolder, but every matching entry that is not a folder (regular file or not),
// each with the attributes the listing read of it.
std::vector<FoundFile> FindFilesIn(const std::string& folder, const std::string& pattern,
                                   FileSystem& fileSystem = RealFileSystem());

// True when the path's attributes can be read and name a folder (links followed).
bool IsFolder(const std::string& path, FileSystem& fileSystem = RealFileSystem());
// True when the path names a regular file (links followed). Never opens it.
bool IsExistingFile(const std::string& path, FileSystem& fileSystem = RealFileSystem());

// True for a name the walk does not follow: one holding a control character (below 32, or 127 to
// 159), a '?' or a byte that is not UTF-8. Letters of every script are fine.
bool HasOddCharacters(std::string_view name);

}  // namespace filelist
