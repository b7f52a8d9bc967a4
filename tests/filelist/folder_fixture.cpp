#include "filelist/folder_fixture.h"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace folder_testing {

namespace fs = std::filesystem;

namespace {

std::string WithoutTrailingSeparators(const std::string& path) {
    size_t end = path.find_last_not_of('/');
    return end == std::string::npos ? std::string() : path.substr(0, end + 1);
}

}  // namespace

void TempTree::Folder(const std::string& relative) const {
    fs::create_directories(*this / relative);
}

void TempTree::File(const std::string& relative, const std::string& content) const {
    fs::path path = *this / relative;
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
}

void TempTree::Link(const std::string& relative, const std::string& target) const {
    fs::path path = *this / relative;
    fs::create_directories(path.parent_path());
    fs::create_symlink(target, path);
}

void TempTree::Pipe(const std::string& relative) const {
    if (mkfifo((*this / relative).c_str(), 0644) != 0) {
        throw std::runtime_error("cannot make a pipe");
    }
}

void TempTree::ReadOnly(const std::string& relative) const {
    fs::permissions(*this / relative, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
}

void TestFileSystem::CheckListing(const std::string& folder) const {
    auto failure = m_listFailures.find(WithoutTrailingSeparators(folder));
    if (failure != m_listFailures.end()) {
        throw failure->second;
    }
}

void TestFileSystem::Override(const std::string& path, filelist::PathInfo& info) const {
    auto attributes = m_attributes.find(WithoutTrailingSeparators(path));
    if (attributes != m_attributes.end()) {
        info.attributes = attributes->second;
    }
}

filelist::PathInfo TestFileSystem::Examine(const std::string& path) {
    filelist::PathInfo info = filelist::RealFileSystem().Examine(Real(path));
    Override(path, info);
    return info;
}

std::vector<std::string> TestFileSystem::SubFolders(const std::string& folder) {
    CheckListing(folder);
    return filelist::RealFileSystem().SubFolders(Real(folder));
}

std::vector<filelist::FoundFile> TestFileSystem::FindFiles(const std::string& folder, const std::string& pattern) {
    CheckListing(folder);
    std::vector<filelist::FoundFile> found = filelist::RealFileSystem().FindFiles(Real(folder), pattern);
    for (filelist::FoundFile& file : found) {
        Override(WithoutTrailingSeparators(folder) + "/" + file.name, file.info);
    }
    return found;
}

bool TestFileSystem::IsRootFolder(const std::string& path) {
    if (!m_base.empty()) {
        return WithoutTrailingSeparators(path).empty();
    }
    return filelist::RealFileSystem().IsRootFolder(path);
}

}  // namespace folder_testing
