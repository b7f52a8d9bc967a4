// Undoing a run: every file the run replaced gets its kept original back, through the same safe
// save as a conversion, but only while it still holds what the run wrote (SHA-256). A file
// changed since, moved or deleted is left alone, and so is one whose kept original is missing or
// damaged; each is named with the reason. An undone run is marked in its journal and is not
// undone again.
#pragma once

#include <string>
#include <vector>

#include "history/run_store.h"

namespace history {

enum class FileUndoStatus { Restored, AlreadyOriginal, Left };

struct FileUndo {
    std::string path;
    FileUndoStatus status = FileUndoStatus::Left;
    std::string reason;  // why it was left alone
};

enum class UndoStatus { Done, NoRun, AlreadyUndone, Busy };

struct UndoResult {
    UndoStatus status = UndoStatus::NoRun;
    Journal journal;  // of the run, when there is one
    std::vector<FileUndo> files;
    // Whether every file is as it was before the run.
    bool Complete() const;
};

// The last run of the history, or none.
std::optional<StoredRun> LastRun(const std::string& root);

// Undoes the run of that id, or the last run when id is empty.
UndoResult UndoRun(const std::string& root, const std::string& id);

// "Inch To Centimeter", 3 files, 2026-12-13 14:02: one line naming a run for people.
std::string RunSummary(const Journal& journal);

}  // namespace history
