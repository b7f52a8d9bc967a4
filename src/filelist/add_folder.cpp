#include "filelist/add_folder.h"

#include <algorithm>
#include <climits>
#include <optional>
#include <set>

#include "dialogue/reporting.h"
#include "filelist/collapse_backslashes.h"
#include "filelist/name_rules.h"
#include "host/contract/failure.h"

namespace filelist {

namespace {

// Paths this long cannot be reached; anything shorter is walked, however deep.
constexpr size_t kLengthLimit = PATH_MAX;

// Hidden system folders, also when they are links: never entered unless they are the root.
bool IsProtected(int32_t attributes) {
    constexpr int32_t kProtected = kAttributeDirectory | kAttributeSystem | kAttributeHidden;
    return attributes == kProtected || attributes == (kProtected | kAttributeReparsePoint);
}

bool IsFollowedName(const std::string& name) {
    return CharacterCount(name) < kLengthLimit && !HasOddCharacters(name) && name.find('?') == std::string::npos &&
           name != "." && name != "..";
}

class Walk {
public:
    explicit Walk(const WalkServices& services) : m_services(services), m_fs(services.fileSystem) {}

    void Run(std::vector<std::string>& folderList, bool recursive);

private:
    void ProcessEvents() {
        if (m_services.processEvents) {
            m_services.processEvents();
        }
    }
    void AppendSubFolders(const std::string& folder, std::vector<std::string>& found);
    bool LeadsBackIntoWalk(const std::string& path);

    const WalkServices& m_services;
    FileSystem& m_fs;
    // Every folder taken into the walk so far, so that a link back to one of them is not entered
    // again: without it a link loop makes the walk go on until the paths grow too long.
    std::set<FileId> m_inWalk;
};

void Walk::Run(std::vector<std::string>& folderList, bool recursive) {
    dialogue::ReportingProcedure proc(m_services.prompts, dialogue::kContextGetSubDirectories);
    std::vector<std::string> found;
    bool unreadableHandler = false;
    const std::vector<std::string> folders = folderList;
    for (const std::string& folder : folders) {
        if (!IsFolder(folder, m_fs) || CharacterCount(folder) >= kLengthLimit) {
            continue;
        }
        // Once the first folder's sub-folders are being listed, a failure means the folder cannot be
        // read: one that is refused or gone leaves the list, any other is kept as far as it got.
        std::optional<host::Failure> failure;
        const auto statement = [&](int32_t line, const std::function<void()>& body) {
            if (!unreadableHandler) {
                proc.Line(line, body);
                return;
            }
            proc.Line(line, [&] {
                try {
                    body();
                } catch (const std::exception& error) {
                    failure = dialogue::AsFailure(error);
                }
            });
        };
        PathInfo info;
        statement(100, [&] {
            info = m_fs.Examine(folder);
            m_inWalk.insert(info.id);
            ProcessEvents();
        });
        if (!failure && IsProtected(info.attributes) && !m_fs.IsRootFolder(folder)) {
            continue;
        }
        unreadableHandler = true;
        if (!failure) {
            statement(102, [&] { AppendSubFolders(folder, found); });
        }
        if (failure && (failure->Number() == host::errors::kPermissionDenied ||
                        failure->Number() == host::errors::kPathNotFound)) {
            auto entry = std::find(folderList.begin(), folderList.end(), folder);
            if (entry != folderList.end()) {
                folderList.erase(entry);
            }
        }
    }
    if (recursive && !found.empty()) {
        Run(found, true);
    }
    for (const std::string& folder : found) {
        if (!IsFolder(folder, m_fs)) {
            continue;
        }
        proc.Line(104, [&] { ProcessEvents(); });
        if (proc.Test(106,
                      [&] { return !IsProtected(m_fs.Examine(folder).attributes) || m_fs.IsRootFolder(folder); })) {
            proc.Line(108, [&] { folderList.push_back(folder); });
        }
    }
}

void Walk::AppendSubFolders(const std::string& folder, std::vector<std::string>& found) {
    for (const std::string& name : m_fs.SubFolders(folder)) {
        ProcessEvents();
        if (IsFollowedName(name) && !LeadsBackIntoWalk(folder + name)) {
            found.push_back(folder + name + kPathSeparator);
        }
    }
}

bool Walk::LeadsBackIntoWalk(const std::string& path) {
    try {
        PathInfo info = m_fs.Examine(path);
        bool isNew = m_inWalk.insert(info.id).second;
        return !isNew && (info.attributes & kAttributeReparsePoint) != 0;
    } catch (const host::Failure&) {
        return false;  // gone already: the walk drops it when it gets there
    }
}

}  // namespace

void GetSubDirectories2016(std::vector<std::string>& folderList, bool recursive, const WalkServices& services) {
    Walk(services).Run(folderList, recursive);
}

std::vector<std::string> ListFilesInFolder(const std::string& folder, const std::string& pattern,
                                           FileSystem& fileSystem) {
    std::vector<std::string> names;
    for (FoundFile& file : FindFilesIn(folder, pattern, fileSystem)) {
        if (file.info.regularFile) {  // the file test's answer, read with the listing
            names.push_back(std::move(file.name));
        }
    }
    return names;
}

std::vector<FoundFile> FindFilesIn(const std::string& folder, const std::string& pattern, FileSystem& fileSystem) {
    try {
        return fileSystem.FindFiles(folder, pattern);
    } catch (const host::Failure&) {
        return {};  // a folder that went away since the walk simply has no files
    }
}

bool IsFolder(const std::string& path, FileSystem& fileSystem) {
    return dialogue::FalseOnFailure([&] { return (fileSystem.Examine(path).attributes & kAttributeDirectory) != 0; });
}

bool IsExistingFile(const std::string& path, FileSystem& fileSystem) {
    return dialogue::FalseOnFailure([&] { return fileSystem.Examine(path).regularFile; });
}

bool HasOddCharacters(std::string_view name) {
    for (size_t i = 0; i < name.size();) {
        char32_t c = NextCharacter(name, i);
        if (c < 32 || (c >= 127 && c <= 159) || c == '?' || c >= kUndecodable) {
            return true;
        }
    }
    return false;
}

}  // namespace filelist
