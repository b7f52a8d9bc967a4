#include "cli/collect_files.h"

#include <filesystem>

#include "cli/batch.h"
#include "cli/extension_patterns.h"
#include "filelist/add_folder.h"
#include "filelist/collapse_backslashes.h"
#include "filelist/folder_files.h"
#include "filelist/name_rules.h"

namespace cli {

namespace {

// The walk reports failures it cannot pass over in a message box; here they become errors.
class CollectingPrompts : public dialogue::Prompts {
public:
    CollectingPrompts(std::vector<CollectError>& errors, const std::string& path) : m_errors(errors), m_path(path) {}

    dialogue::Answer MessageBox(const std::string& text, int, const std::string&) override {
        m_errors.push_back({m_path, NamedError(m_path, text.substr(0, text.find("\r\n")))});
        return dialogue::Answer::Ok;
    }
    std::string InputBox(const std::string&, const std::string&, const std::string&) override { return {}; }
    std::string OpenFileNames(const std::string&, const std::string&, int) override { return {}; }
    std::string BrowseForFolder(const std::string&, const std::string&) override { return {}; }
    std::optional<host::Range> HighlightRange(host::Application&, const std::string&) override { return {}; }

private:
    std::vector<CollectError>& m_errors;
    const std::string& m_path;
};

namespace fs = std::filesystem;

// The files of one folder of the walk that match any of the patterns, each once, in listing order.
void AppendMatchingFiles(const std::string& folderEntry, const std::vector<std::string>& patterns,
                         std::vector<std::string>& files) {
    const std::string folder = folderEntry.substr(0, folderEntry.size() - 1);
    for (const filelist::FoundFile& file : filelist::FindFilesIn(folder, "*")) {
        if (file.name.starts_with('~') || !filelist::IsKeptFile(file.info)) {
            continue;
        }
        for (const std::string& pattern : patterns) {
            if (filelist::MatchesWildcard(file.name, pattern)) {
                files.push_back(filelist::CollapseBackslashes(folder + filelist::kPathSeparator + file.name));
                break;
            }
        }
    }
}

// The name a folder given as PATH keeps below --output-dir: "." and ".." stand for the folder
// they lead to; the root has none.
fs::path FolderName(const std::string& folder) {
    fs::path name = fs::path(folder).filename();
    if (name.empty() || name == "." || name == "..") {
        std::error_code error;
        name = fs::weakly_canonical(folder, error).filename();
    }
    return name;
}

}  // namespace

CollectedFiles CollectFiles(const CliOptions& options) {
    CollectedFiles collected;
    for (const std::string& path : options.paths) {
        if (!filelist::IsFolder(path)) {
            collected.files.push_back(path);
            collected.outputNames.push_back(fs::path(path).filename().string());
            continue;
        }
        if (!options.recursive) {
            collected.errors.push_back(
                {path, "'" + path + "' is a folder; use --recursive to convert the workbooks in it"});
            continue;
        }
        std::string folder = path;
        while (folder.size() > 1 && folder.back() == '/') {
            folder.pop_back();
        }
        CollectingPrompts prompts(collected.errors, path);
        std::vector<std::string> folderList{folder + filelist::kPathSeparator};
        filelist::GetSubDirectories2016(folderList, true, {prompts, {}});
        std::vector<std::string> found;
        std::vector<std::string> patterns = NamePatterns(options.extensions);
        for (const std::string& entry : folderList) {
            AppendMatchingFiles(entry, patterns, found);
        }
        if (found.empty()) {
            collected.errors.push_back(
                {path, "no workbook found under " + path + " (patterns " + PatternsText(options.extensions) + ")"});
        }
        fs::path base = FolderName(folder);
        for (const std::string& file : found) {
            collected.files.push_back(file);
            collected.outputNames.push_back((base / fs::path(file).lexically_relative(folder)).string());
        }
    }
    return collected;
}

}  // namespace cli
