#include "dialogue/reporting.h"
#include "filelist/add_files.h"
#include "filelist/add_folder.h"
#include "filelist/collapse_backslashes.h"
#include "filelist/folder_files.h"

namespace filelist {

void AddAllExcelFilesInFolder(ListServices& services) {
    dialogue::ReportingProcedure proc(services.prompts, dialogue::kContextPushButton5);
    const auto setPointer = [&](int pointer) {
        if (services.setMousePointer) {
            services.setMousePointer(pointer);
        }
    };
    std::string extension;
    proc.Line(100, [&] {
        extension =
            services.prompts.InputBox(kExtensionPrompt, "", services.settings.Read(dialogue::kSettingExtension, "xl*"));
    });
    if (proc.Test(102, [&] { return extension.empty(); })) {
        return;
    }
    // Kept before the folder is chosen: cancelling the picker still remembers the extension.
    proc.Line(104, [&] { services.settings.Write(dialogue::kSettingExtension, extension); });
    std::string folder;
    proc.Line(106, [&] {
        folder = services.prompts.BrowseForFolder(kPickFolderTitle,
                                                  services.settings.Read(dialogue::kSettingLastFolder, ""));
    });
    if (proc.Test(108, [&] { return folder.empty(); })) {
        return;
    }
    proc.Line(333, [&] { services.settings.Write(dialogue::kSettingLastFolder, folder); });
    proc.Line(334, [&] { setPointer(kPointerBusy); });
    std::vector<std::string> folderList;
    proc.Line(110, [&] { folderList = {folder + kPathSeparator}; });
    proc.Line(112, [&] {
        GetSubDirectories2016(folderList, true, {services.prompts, services.processEvents, services.fileSystem});
    });
    for (const std::string& entry : folderList) {
        proc.Line(114, [&] { AppendFilesOfFolder(entry, "*." + extension, services.list, services.fileSystem); });
    }
    proc.Line(116, [&] { setPointer(kPointerDefault); });
}

}  // namespace filelist
