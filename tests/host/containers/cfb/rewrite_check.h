// What every rewrite must keep, checked by this library's reader and by olefile: the same
// directory slot by slot (only starts and sizes may differ), the same header but for the laid-out
// counts and places, every stream's bytes but the replaced one's, which holds the new bytes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "host/containers/cfb/compound_file.h"
#include "support/temp_folder.h"

namespace cfb_test {

// Checks after, written from before with stream id replaced by bytes; also that rewriting after
// once more with the same bytes gives the same file.
void ExpectKeptExceptReplaced(const std::string& before, const std::string& after, uint32_t id, std::string_view bytes);

// "Store/Inner": the entry's path from the root.
std::string PathOf(const host::cfb::CompoundFile& file, uint32_t id);

// Gathers rewrites to be read by olefile (check_with_olefile.py), all in one run of Python.
class OlefileCheck {
public:
    explicit OlefileCheck(const testing_support::TempFolder& folder) : m_folder(folder) {}
    // original: a file on disk; the rewritten bytes and the expected stream are stored beside it.
    void Add(const std::string& original, const std::string& rewritten, const std::string& streamPath,
             std::string_view expected);
    // Runs olefile over everything added; a test failure for each problem it reports.
    void Run();

private:
    const testing_support::TempFolder& m_folder;
    std::string m_manifest;
    int m_count = 0;
};

}  // namespace cfb_test
