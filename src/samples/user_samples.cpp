#include "samples/user_samples.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

#include "filelist/add_folder.h"
#include "host/contract/failure.h"
#include "samples/sample_files.h"

namespace samples {

namespace {

namespace fs = std::filesystem;

std::string HomeFolder() {
    if (const char* home = std::getenv("HOME"); home && *home) {
        return home;
    }
    const passwd* entry = getpwuid(geteuid());
    return entry && entry->pw_dir ? entry->pw_dir : "";
}

host::Failure CopyFailure(const std::string& copies, const std::error_code& error) {
    bool missing = error == std::errc::no_such_file_or_directory || error == std::errc::not_a_directory;
    return host::Failure(missing ? host::errors::kPathNotFound : host::errors::kPermissionDenied,
                         "The sample files could not be copied into \"" + copies + "\": " + error.message());
}

// A new hidden folder beside `copies`, its parents made as needed.
std::string MakeStagingFolder(const std::string& copies) {
    fs::path parent = fs::path(copies).parent_path();
    std::error_code error;
    fs::create_directories(parent, error);
    if (error) {
        throw CopyFailure(copies, error);
    }
    std::string pattern = (parent / ("." + fs::path(copies).filename().string() + ".copying-XXXXXX")).string();
    if (!mkdtemp(pattern.data())) {
        throw CopyFailure(copies, std::error_code(errno, std::generic_category()));
    }
    return pattern;
}

}  // namespace

bool IsUsersToWrite(const std::string& folder) {
    struct stat status {};
    return stat(folder.c_str(), &status) == 0 && S_ISDIR(status.st_mode) && (status.st_mode & 0222) != 0 &&
           access(folder.c_str(), W_OK | X_OK) == 0;
}

std::string UserCopiesFolder() {
    // Only an absolute XDG_DATA_HOME counts; a relative one is to be ignored.
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    fs::path data =
        dataHome && fs::path(dataHome).is_absolute() ? fs::path(dataHome) : fs::path(HomeFolder()) / ".local/share";
    return (data / kUserCopiesProductFolder / "Samples").string();
}

std::string WorkingSamplesFolder(const std::string& programFolder) {
    return IsUsersToWrite(programFolder) ? SamplesFolder(programFolder) : UserCopiesFolder();
}

std::string PreparedSamplesFolder(const std::string& programFolder) {
    std::string beside = SamplesFolder(programFolder);
    std::string folder = WorkingSamplesFolder(programFolder);
    if (folder != beside) {
        MakeUserCopiesOnce(beside, folder);
    }
    return folder;
}

void MakeUserCopiesOnce(const std::string& installed, const std::string& copies) {
    std::error_code error;
    // A link counts as there even when it leads nowhere: nothing is written through it.
    if (fs::exists(fs::symlink_status(copies, error))) {
        return;
    }
    std::vector<std::string> names = filelist::ListFilesInFolder(installed, "*.*");
    if (names.empty()) {
        return;
    }
    std::string staging = MakeStagingFolder(copies);
    for (const std::string& name : names) {
        fs::path copy = fs::path(staging) / name;
        fs::copy_file(fs::path(installed) / name, copy, error);
        if (!error) {
            fs::permissions(copy, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::add, error);
        }
        if (error) {
            std::error_code ignored;
            fs::remove_all(staging, ignored);
            throw CopyFailure(copies, error);
        }
    }
    if (std::rename(staging.c_str(), copies.c_str()) != 0) {
        int reason = errno;
        fs::remove_all(staging, error);
        // Another start of the program made them meanwhile: those are the user's copies.
        if (reason != ENOTEMPTY && reason != EEXIST) {
            throw CopyFailure(copies, std::error_code(reason, std::generic_category()));
        }
    }
}

}  // namespace samples
