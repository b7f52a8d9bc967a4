/*
 * Restores the files a stored run replaced. UndoRun picks the run by id, or the last one ListRuns
 * gives, takes its RunLock and rereads the journal. It then calls RestoreFile for each journal
 * file from last to first. RestoreFile checks the file's current SHA-256 against what the run
 * wrote, and the kept copy's size and hash against the journal, before streaming the kept bytes
 * back through SafeSave. Each outcome is written into the journal, which is then marked undone and
 * saved, so a later undo of the run stops at AlreadyUndone.
 */
#include "history/undo.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "history/sha256.h"
#include "host/files/lock_file.h"
#include "host/files/refusal.h"
#include "host/files/safe_save.h"

namespace history {

namespace {

// Checks the kept original against the journal; empty when it is whole, else why not.
std::string KeptProblem(const std::string& kept, const JournalFile& file) {
    struct stat status {};
    // Stat comes first so that a missing kept copy is told apart from a damaged one; a damaged one
    // fails on either a size or a hash mismatch.
    if (stat(kept.c_str(), &status) != 0) {
        return "its kept original is missing from the history";
    }
    std::optional<std::string> digest = Sha256OfFile(kept);
    if (static_cast<uint64_t>(status.st_size) != file.originalSize || !digest || *digest != file.originalSha256) {
        return "its kept original in the history is damaged";
    }
    return {};
}

FileUndo RestoreFile(const std::string& folder, const JournalFile& file) {
    FileUndo result{file.path, FileUndoStatus::Left, {}};
    struct stat status {};
    // lstat checks only that something is at the path, without following a symbolic link.
    if (lstat(file.path.c_str(), &status) != 0) {
        result.reason = "it is no longer there (moved or deleted)";
        return result;
    }
    try {
        // Another application holding it open would write its own copy back over the restored one.
        host::RefuseWhenOpenElsewhere(file.path);
        host::OpenedFile current(file.path);
        // The hash is taken from the same descriptor that SafeSave is given below, so the content
        // checked is that of the file opened here.
        std::optional<std::string> digest = Sha256OfDescriptor(current.Fd());
        if (!digest) {
            result.reason = "it cannot be read: " + host::refusal::SystemReason(errno);
            return result;
        }
        // A match with what the run wrote goes on to the restore; a match with the original needs
        // nothing and counts as AlreadyOriginal; any other content is left alone.
        if (*digest != file.writtenSha256) {
            if (*digest == file.originalSha256) {
                result.status = FileUndoStatus::AlreadyOriginal;
            } else {
                result.reason = "it was changed after the run";
            }
            return result;
        }
        std::string kept = folder + "/" + file.kept;
        if (std::string problem = KeptProblem(kept, file); !problem.empty()) {
            result.reason = problem;
            return result;
        }
        int in = open(kept.c_str(), O_RDONLY | O_CLOEXEC);
        if (in < 0) {
            result.reason = "its kept original cannot be read: " + host::refusal::SystemReason(errno);
            return result;
        }
        // The inner catch closes the kept copy on any exception before rethrowing; a host::Failure
        // then lands in the outer catch as the reason, while other exceptions leave the function.
        try {
            host::SafeSave save(current, file.path, false);
            save.Start();
            std::string buffer(size_t{1} << 20, '\0');
            // Copies in 1 MiB pieces until read returns 0; an EINTR retries the read.
            for (ssize_t got; (got = read(in, buffer.data(), buffer.size())) != 0;) {
                if (got < 0 && errno == EINTR) {
                    continue;
                }
                if (got < 0) {
                    throw host::refusal::SaveFailed(file.path, "its kept original cannot be read");
                }
                save.Append(buffer.data(), static_cast<uint64_t>(got));
            }
            save.Finish();
        } catch (...) {
            close(in);
            throw;
        }
        close(in);
        result.status = FileUndoStatus::Restored;
    } catch (const host::Failure& failure) {
        result.reason = failure.Description();
    }
    return result;
}

}  // namespace

bool UndoResult::Complete() const {
    // A file that was already original counts as complete; only a file left alone, or an undo that
    // never ran, makes this false.
    if (status != UndoStatus::Done) {
        return false;
    }
    for (const FileUndo& file : files) {
        if (file.status == FileUndoStatus::Left) {
            return false;
        }
    }
    return true;
}

std::optional<StoredRun> LastRun(const std::string& root) {
    std::vector<StoredRun> runs = ListRuns(root);
    if (runs.empty()) {
        return std::nullopt;
    }
    return runs.back();
}

UndoResult UndoRun(const std::string& root, const std::string& id) {
    UndoResult result;
    // An empty id means the last run; when no run is found, the result keeps status NoRun.
    std::optional<StoredRun> run = id.empty() ? LastRun(root) : FindRun(root, id);
    if (!run) {
        return result;
    }
    result.journal = run->journal;
    RunLock lock(run->folder);
    if (!lock.Held()) {
        result.status = UndoStatus::Busy;
        return result;
    }
    // Read again under the lock: another undo may have finished in between.
    if (std::optional<Journal> journal = ReadJournal(run->folder)) {
        result.journal = *journal;
    }
    // A nonempty undone time means this run was undone before, possibly by another process while
    // this one waited for the lock.
    if (!result.journal.undone.empty()) {
        result.status = UndoStatus::AlreadyUndone;
        return result;
    }
    result.status = UndoStatus::Done;
    // Last saved first: a file the run converted twice goes back step by step to its original.
    std::vector<JournalFile>& files = result.journal.files;
    result.files.resize(files.size());
    // Counting down with i-- > 0 visits size-1 down to 0, and nothing at all for an empty list.
    for (size_t i = files.size(); i-- > 0;) {
        result.files[i] = RestoreFile(run->folder, files[i]);
        files[i].undo = result.files[i].status == FileUndoStatus::Left ? "left alone: " + result.files[i].reason
                                                                       : std::string(kUndoRestored);
    }
    // The run is marked undone even when some files were left alone.
    result.journal.undone = LocalTimeNow();
    WriteJournal(run->folder, result.journal);
    return result;
}

std::string RunSummary(const Journal& journal) {
    size_t count = journal.files.size();
    return "\"" + journal.conversion + "\", " + std::to_string(count) + (count == 1 ? " file, " : " files, ") +
           journal.started.substr(0, 16);
}

}  // namespace history
