// The run history on disk: $XDG_STATE_HOME/Quorvane/runs/ (by default
// ~/.local/state/Quorvane/runs/), one folder per run, private to the user (0700). A run that is
// going on, or being undone, holds a lock on its folder, so that pruning and another undo leave it
// alone.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "history/journal.h"

namespace history {

// How much history is kept: the last runs, and at most so many bytes of kept files.
struct Limits {
    int runs = 20;
    uint64_t bytes = uint64_t{2048} << 20;
};

// The limits from the texts of the settings HistoryRuns and HistoryMegabytes (empty or not a whole
// number: the default).
Limits LimitsFromSettings(const std::string& runs, const std::string& megabytes);

// The runs folder of this user, from the environment.
std::string DefaultHistoryRoot();

struct StoredRun {
    std::string folder;
    Journal journal;
    uint64_t keptBytes = 0;  // of the files in its folder besides the journal
};

// Every run with a readable journal, oldest first.
std::vector<StoredRun> ListRuns(const std::string& root);
// The run of that id, or empty.
std::optional<StoredRun> FindRun(const std::string& root, const std::string& id);

// Removes the oldest runs beyond the limits, never one that is locked. The bytes limit counts
// the runs that stay besides the one about to start.
void Prune(const std::string& root, const Limits& limits);

// Makes the folder and its missing parents, each one it makes 0700; a folder that exists keeps its
// mode.
bool MakePrivateFolder(const std::string& folder);

// A lock on a run's folder, held while the object lives. Not taken (Held() false) when another
// process holds it.
class RunLock {
public:
    explicit RunLock(const std::string& folder);
    ~RunLock();
    RunLock(const RunLock&) = delete;
    RunLock& operator=(const RunLock&) = delete;
    bool Held() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

// Removes a run's folder and everything in it.
void RemoveRun(const std::string& folder);

}  // namespace history
