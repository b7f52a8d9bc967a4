// The files that the folder scan and a dropped folder add from each folder of a walk.
#pragma once

#include <string>

#include "filelist/add_folder.h"
#include "filelist/file_list.h"
#include "filelist/file_system.h"

namespace filelist {

// The file rule: a regular file whose attribute word is not exactly archive and hidden (34). Here
// every regular file counts as archived, so this leaves out the hidden files the owner may write.
bool IsKeptFile(const PathInfo& info);

// Appends the files of one folder-list entry (a folder path ending in a separator) that match
// pattern, whose names do not begin with '~' and that pass the file rule, in listing order.
void AppendFilesOfFolder(const std::string& folderEntry, const std::string& pattern, FileList& list,
                         FileSystem& fileSystem);

// Appends the files of folder's whole tree that match pattern, by the rule above, folder by folder
// in the order of the walk (folder given without trailing separator).
void AppendFilesOfTree(const std::string& folder, const std::string& pattern, FileList& list, const WalkServices& walk);

}  // namespace filelist
