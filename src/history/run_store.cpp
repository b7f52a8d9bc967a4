/*
 * Keeps the run history on disk within its limits. Runs are found by reading each folder's
 * journal, sized by the bytes of their kept files, and removed oldest first by Prune. A folder
 * whose journal does not read is neither listed nor pruned. RunLock's flock on a folder is what
 * keeps Prune from removing a run that a process is working on.
 */
#include "history/run_store.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <filesystem>

namespace history {

namespace {

namespace fs = std::filesystem;

// Accepts digits to the very end only: an empty text, a sign, spaces, trailing characters or a
// number past uint64_t give nothing.
std::optional<uint64_t> WholeNumber(const std::string& text) {
    uint64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

// Sums the regular files directly in the folder, leaving out the journal and its log; a folder
// that cannot be listed counts as zero.
uint64_t KeptBytes(const std::string& folder) {
    uint64_t total = 0;
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
        if (entry.path().filename() != kJournalName && entry.path().filename() != kJournalLogName &&
            entry.is_regular_file(error)) {
            total += entry.file_size(error);
        }
    }
    return total;
}

}  // namespace

// Each limit is taken only when it is a whole number under its bound, else the default stays;
// megabytes are shifted by 20 into bytes, so "5" gives 5242880.
Limits LimitsFromSettings(const std::string& runs, const std::string& megabytes) {
    Limits limits;
    if (std::optional<uint64_t> count = WholeNumber(runs); count && *count < 100000) {
        limits.runs = static_cast<int>(*count);
    }
    if (std::optional<uint64_t> size = WholeNumber(megabytes); size && *size < (uint64_t{1} << 40)) {
        limits.bytes = *size << 20;
    }
    return limits;
}

std::string DefaultHistoryRoot() {
    // Only an absolute XDG_STATE_HOME counts.
    const char* state = std::getenv("XDG_STATE_HOME");
    std::string base;
    if (state && state[0] == '/') {
        base = state;
    } else {
        const char* home = std::getenv("HOME");
        base = std::string(home ? home : "") + "/.local/state";
    }
    return base + "/Quorvane/runs";
}

std::vector<StoredRun> ListRuns(const std::string& root) {
    std::vector<StoredRun> runs;
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(root, error)) {
        if (!entry.is_directory(error)) {
            continue;
        }
        std::string folder = entry.path().string();
        if (std::optional<Journal> journal = ReadJournal(folder)) {
            runs.push_back({folder, std::move(*journal), KeptBytes(folder)});
        }
    }
    // Ids are the runs' start times, so sorting by id puts the oldest first.
    std::sort(runs.begin(), runs.end(),
              [](const StoredRun& a, const StoredRun& b) { return a.journal.id < b.journal.id; });
    return runs;
}

std::optional<StoredRun> FindRun(const std::string& root, const std::string& id) {
    // Only a plain name one level under root is looked up: a slash, "." or ".." would reach
    // outside it.
    if (id.empty() || id.find('/') != std::string::npos || id == "." || id == "..") {
        return std::nullopt;
    }
    std::string folder = root + "/" + id;
    std::optional<Journal> journal = ReadJournal(folder);
    if (!journal) {
        return std::nullopt;
    }
    return StoredRun{folder, std::move(*journal), KeptBytes(folder)};
}

void Prune(const std::string& root, const Limits& limits) {
    std::vector<StoredRun> runs = ListRuns(root);
    // Leave room for the run about to start: it makes one more.
    size_t keepRuns = limits.runs > 0 ? static_cast<size_t>(limits.runs - 1) : 0;
    uint64_t total = 0;
    for (const StoredRun& run : runs) {
        total += run.keptBytes;
    }
    size_t count = runs.size();
    for (const StoredRun& run : runs) {  // oldest first
        if (count <= keepRuns && total <= limits.bytes) {
            break;
        }
        RunLock lock(run.folder);
        // A locked run is passed over and still counts, so a younger one may be removed in its
        // place.
        if (!lock.Held()) {
            continue;  // going on, or being undone
        }
        RemoveRun(run.folder);
        --count;
        total -= run.keptBytes;
    }
}

bool MakePrivateFolder(const std::string& folder) {
    // Only the folders made here are made private: one that exists (the state folder, or /tmp in
    // a test) is someone else's to set.
    std::error_code error;
    if (fs::is_directory(folder, error)) {
        return true;
    }
    std::string parent = fs::path(folder).parent_path().string();
    // The root's parent is itself, which ends the recursion.
    if (!parent.empty() && parent != folder && !MakePrivateFolder(parent)) {
        return false;
    }
    // EEXIST still succeeds when another process made the folder as a directory meanwhile.
    return mkdir(folder.c_str(), 0700) == 0 || (errno == EEXIST && fs::is_directory(folder, error));
}

RunLock::RunLock(const std::string& folder) {
    m_fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A non-blocking exclusive flock is taken or refused at once; it is released when the
    // descriptor closes.
    if (m_fd >= 0 && flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
        close(m_fd);
        m_fd = -1;
    }
}

RunLock::~RunLock() {
    if (m_fd >= 0) {
        close(m_fd);
    }
}

void RemoveRun(const std::string& folder) {
    std::error_code error;
    fs::remove_all(folder, error);
}

}  // namespace history
