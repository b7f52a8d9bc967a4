#include <algorithm>

#include "filelist/add_files.h"
#include "filelist/add_folder.h"
#include "filelist/folder_files.h"

namespace filelist {

void AddDroppedPaths(ListServices& services, const std::vector<std::string>& paths) {
    for (const std::string& path : paths) {
        if (path.empty()) {
            continue;
        }
        if (!IsFolder(path, services.fileSystem)) {
            services.list.Append(path);  // any file, as dropped
            continue;
        }
        // No busy pointer here: the list stays usable while a dropped folder is walked.
        AppendFilesOfTree(path, "*.*", services.list, {services.prompts, services.processEvents, services.fileSystem});
    }
}

bool AcceptsDrop(const std::vector<std::string>& mimeFormats) {
    return std::find(mimeFormats.begin(), mimeFormats.end(), "text/uri-list") != mimeFormats.end();
}

}  // namespace filelist
