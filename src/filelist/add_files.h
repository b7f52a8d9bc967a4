// The commands that fill the file list: "Add Excel Files" (the file dialog), "Add All Excel Files
// In Folder" (the folder scan) and files or folders dropped on the list.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "dialogue/mouse_pointer.h"
#include "dialogue/prompts.h"
#include "dialogue/settings_store.h"
#include "filelist/file_list.h"
#include "filelist/file_system.h"

namespace filelist {

// What the commands use of the main window.
struct ListServices {
    FileList& list;
    dialogue::Prompts& prompts;
    dialogue::SettingsStore& settings;
    std::function<void(int pointer)> setMousePointer;  // a dialogue::kPointer value; may be empty
    std::function<void()> processEvents;               // lets pending window events run; may be empty
    FileSystem& fileSystem = RealFileSystem();
};

using dialogue::kPointerBusy;
using dialogue::kPointerDefault;

inline constexpr char kAddFilesTitle[] = "Add File(s) - Hold Ctrl to select multiple files";
// Excel's files first and chosen, as the dialog has always offered them; then every format that
// converts together, and OpenDocument spreadsheets alone.
inline constexpr char kAddFilesFilter[] =
    "Excel Files (*.xl*)|*.xl*|Spreadsheets (*.xl* *.ods *.ots)|*.xl*;*.ods;*.ots|"
    "OpenDocument Spreadsheets (*.ods)|*.ods|";
inline constexpr int kFileNameBufferSize = 30000;
inline constexpr char kTooManyFilesText[] =
    "You've selected too many files to add.\r\rPlease try adding via the \"Add All\" button.";
inline constexpr char kExtensionPrompt[] =
    "Enter file extension to load:\r\r(* for all files, txt for all txt files, doc for all doc files, etc.)";
inline constexpr char kPickFolderTitle[] = "Please select folder:";

// "Add Excel Files": appends what the file dialog answers, one path or a folder's chosen names.
void AddExcelFiles(ListServices& services);

// "Add All Excel Files In Folder": asks for an extension and a folder, then appends every file of
// the folder's tree with that extension, folder by folder, under the busy pointer.
void AddAllExcelFilesInFolder(ListServices& services);

// Paths dropped on the list, in the order of the drop: a file as it is, a folder as every file of
// its tree. Empty paths (dropped URLs that name no local file) are passed over. Failures other
// than the walk's own reach the caller.
void AddDroppedPaths(ListServices& services, const std::vector<std::string>& paths);

// Whether a drag that offers these MIME formats may be dropped on the list: only local files
// ("text/uri-list") are taken.
bool AcceptsDrop(const std::vector<std::string>& mimeFormats);

}  // namespace filelist
