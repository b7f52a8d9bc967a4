// Runs "Add All Excel Files In Folder" on a folder without a window: the input box answers the
// given extension and the picker the given folder. Prints the number of rows added.
//
//   folder_scan_bench FOLDER [EXTENSION]
#include <cstdio>
#include <string>
#include <vector>

#include "dialogue/settings_store.h"
#include "filelist/add_files.h"

namespace {

class AnsweringPrompts : public dialogue::Prompts {
public:
    AnsweringPrompts(std::string extension, std::string folder)
        : m_extension(std::move(extension)), m_folder(std::move(folder)) {}

    dialogue::Answer MessageBox(const std::string& text, int, const std::string&) override {
        std::fprintf(stderr, "%s\n", text.c_str());
        return dialogue::Answer::Ok;
    }
    std::string InputBox(const std::string&, const std::string&, const std::string&) override { return m_extension; }
    std::string OpenFileNames(const std::string&, const std::string&, int) override { return {}; }
    std::string BrowseForFolder(const std::string&, const std::string&) override { return m_folder; }
    std::optional<host::Range> HighlightRange(host::Application&, const std::string&) override { return {}; }

private:
    std::string m_extension;
    std::string m_folder;
};

using Rows = filelist::VectorFileList;

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FOLDER [EXTENSION]\n", argv[0]);
        return 2;
    }
    AnsweringPrompts prompts(argc > 2 ? argv[2] : "*", argv[1]);
    dialogue::MemorySettings settings;
    Rows rows;
    int events = 0;
    filelist::ListServices services{rows, prompts, settings, nullptr, [&events] { ++events; }};
    filelist::AddAllExcelFilesInFolder(services);
    std::printf("%d\n", rows.Count());
    return 0;
}
