/*
 * Finds another application's lock file beside a workbook and refuses the workbook when one
 * exists.
 */
#include "host/files/lock_file.h"

#include <sys/stat.h>

#include "host/files/opened_file.h"
#include "host/files/refusal.h"

namespace host {

std::string LockFileBeside(const std::string& path) {
    std::string name = BaseNameOf(path);
    // The folder keeps its trailing slash, so "a/b.xlsx" gives "a/" and folder + lock needs no
    // separator; a bare name gives an empty folder.
    std::string folder = name.size() == path.size() ? std::string() : path.substr(0, path.size() - name.size());
    for (const std::string& lock : {"~$" + name, ".~lock." + name + "#"}) {
        struct stat st {};
        if (lstat((folder + lock).c_str(), &st) == 0) {
            return lock;
        }
    }
    return {};
}

void RefuseWhenOpenElsewhere(const std::string& path) {
    std::string lock = LockFileBeside(path);
    if (!lock.empty()) {
        throw refusal::OpenElsewhere(path, lock);
    }
}

}  // namespace host
