#include "cli/collect_files.h"

#include <filesystem>

namespace cli {

CollectedFiles CollectFiles(const CliOptions& options) {
    CollectedFiles collected;
    for (const std::string& path : options.paths) {
        std::error_code error;
        if (std::filesystem::is_directory(path, error)) {
            collected.errors.push_back(path + ": is a folder; use --recursive to convert the workbooks in it");
            continue;
        }
        collected.files.push_back(path);
    }
    return collected;
}

}  // namespace cli
