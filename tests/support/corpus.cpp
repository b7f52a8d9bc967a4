#include "support/corpus.h"

#include <algorithm>
#include <filesystem>

namespace testing_support {

namespace fs = std::filesystem;

std::string CorpusPath(const std::string& name) {
    return std::string(QUORVANE_CORPUS_DIR) + "/" + name;
}

std::vector<std::string> CorpusFiles(const std::vector<std::string>& extensions) {
    std::vector<std::string> names;
    for (const std::string folder : {"", "binary/"}) {
        for (const auto& entry : fs::directory_iterator(CorpusPath(folder))) {
            std::string name = entry.path().filename().string();
            std::string extension = entry.path().extension().string();
            // Every workbook is named after the project it comes from: "poi__49273.xlsx".
            bool wanted =
                extensions.empty() || std::find(extensions.begin(), extensions.end(), extension) != extensions.end();
            if (entry.is_regular_file() && name.find("__") != std::string::npos && wanted) {
                names.push_back(folder + name);
            }
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::string CopyFromCorpus(const std::string& folder, const std::string& name) {
    std::string path = folder + "/" + fs::path(name).filename().string();
    fs::copy_file(CorpusPath(name), path, fs::copy_options::overwrite_existing);
    fs::permissions(path, fs::perms::owner_write, fs::perm_options::add);
    return path;
}

}  // namespace testing_support
