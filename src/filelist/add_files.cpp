// Placeholder until the adders land.
#include "filelist/add_files.h"

namespace filelist {

void AddExcelFiles(ListServices&) {}
void AddAllExcelFilesInFolder(ListServices&) {}
void AddDroppedPaths(ListServices& services, const std::vector<std::string>& paths) {
    for (const std::string& path : paths) {
        services.list.Append(path);
    }
}

}  // namespace filelist
