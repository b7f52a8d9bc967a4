// Real folder trees for the folder tests, and a file system in front of the real one that makes
// chosen folders fail, changes attribute words, or presents a folder as the root of the tree.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "filelist/file_list.h"
#include "filelist/file_system.h"
#include "host/contract/failure.h"
#include "support/temp_folder.h"

namespace folder_testing {

// A unique folder under the system's temporary folder, removed with everything in it at the end.
class TempTree {
public:
    const std::string& Root() const { return m_folder.Path(); }  // no trailing separator
    std::string operator/(const std::string& relative) const { return m_folder / relative; }

    // Parent folders are made as needed.
    void Folder(const std::string& relative) const;
    void File(const std::string& relative, const std::string& content = "x") const;
    void Link(const std::string& relative, const std::string& target) const;
    void Pipe(const std::string& relative) const;
    void ReadOnly(const std::string& relative) const;

private:
    testing_support::TempFolder m_folder;
};

class TestFileSystem : public filelist::FileSystem {
public:
    // Listing folder (given without trailing separator) fails with failure.
    void FailListing(const std::string& folder, host::Failure failure) { m_listFailures.emplace(folder, failure); }
    // The attribute word of path, as examined and as found by a file search.
    void SetAttributes(const std::string& path, int32_t attributes) { m_attributes[path] = attributes; }
    // Paths are taken below base, which is then the root "/".
    void RootAt(const std::string& base) { m_base = base; }

    filelist::PathInfo Examine(const std::string& path) override;
    std::vector<std::string> SubFolders(const std::string& folder) override;
    std::vector<filelist::FoundFile> FindFiles(const std::string& folder, const std::string& pattern) override;
    bool IsRootFolder(const std::string& path) override;

private:
    std::string Real(const std::string& path) const { return m_base + path; }
    void CheckListing(const std::string& folder) const;
    void Override(const std::string& path, filelist::PathInfo& info) const;

    std::map<std::string, host::Failure> m_listFailures;
    std::map<std::string, int32_t> m_attributes;
    std::string m_base;
};

using VectorList = filelist::VectorFileList;

}  // namespace folder_testing
