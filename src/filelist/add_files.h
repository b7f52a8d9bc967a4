// The commands that fill the file list: "Add Excel Files" (the file dialog), "Add All Excel Files
// In Folder" (the folder scan) and files or folders dropped on the list.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "app/prompts.h"
#include "app/settings_store.h"
#include "filelist/file_list.h"

namespace filelist {

// What the commands use of the main window.
struct ListServices {
    FileList& list;
    app::Prompts& prompts;
    app::SettingsStore& settings;
    std::function<void(int pointer)> setMousePointer;  // 0 default, 11 busy
    std::function<void()> processEvents;               // lets pending window events run
};

// "Add Excel Files".
void AddExcelFiles(ListServices& services);
// "Add All Excel Files In Folder".
void AddAllExcelFilesInFolder(ListServices& services);
// Paths dropped on the list, in the order of the drop.
void AddDroppedPaths(ListServices& services, const std::vector<std::string>& paths);

}  // namespace filelist
