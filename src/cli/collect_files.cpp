#include "cli/collect_files.h"

#include <filesystem>

#include "filelist/add_folder.h"
#include "filelist/folder_files.h"

namespace cli {

namespace {

// The walk reports failures it cannot pass over in a message box; here they become errors.
class CollectingPrompts : public dialogue::Prompts {
public:
    CollectingPrompts(std::vector<CollectError>& errors, const std::string& path) : m_errors(errors), m_path(path) {}

    dialogue::Answer MessageBox(const std::string& text, int, const std::string&) override {
        m_errors.push_back({m_path, text.substr(0, text.find("\r\n"))});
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

}  // namespace

CollectedFiles CollectFiles(const CliOptions& options) {
    CollectedFiles collected;
    for (const std::string& path : options.paths) {
        if (!filelist::IsFolder(path)) {
            collected.files.push_back(path);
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
        filelist::VectorFileList found;
        CollectingPrompts prompts(collected.errors, path);
        filelist::AppendFilesOfTree(folder, "*." + options.extension, found, {prompts, {}});
        collected.files.insert(collected.files.end(), found.rows.begin(), found.rows.end());
    }
    return collected;
}

}  // namespace cli
