// Records one conversion run in the history: before each converted file replaces the original,
// the original is kept in the run's folder (a hard link to the opened file where the history is
// on the same file system, else a copy) and the journal gets the file's entry. What the history
// cannot do never stops the conversion: the file is converted, and one warning says the run
// cannot be undone.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "history/journal.h"
#include "history/run_store.h"
#include "host/files/save_observer.h"

namespace history {

struct RunDescription {
    std::string program;
    std::string version;
    std::string conversion;
    std::string scope;
};

class RunRecorder {
public:
    // Prunes the history to the limits; the run's folder is made when its first file is saved.
    // warn gets the one warning (any thread; calls are serialised).
    RunRecorder(std::string root, Limits limits, RunDescription description,
                std::function<void(const std::string&)> warn);
    ~RunRecorder();
    RunRecorder(const RunRecorder&) = delete;
    RunRecorder& operator=(const RunRecorder&) = delete;

    // While it lives, the in-place saves of this thread are kept in the run (recorder may be null).
    class FileScope {
    public:
        explicit FileScope(RunRecorder* recorder);
        ~FileScope();

    private:
        class Observer;
        std::unique_ptr<Observer> m_observer;
        host::SaveObserverScope m_scope;
    };

    // The run's folder; empty until a file was kept.
    std::string Folder() const;

private:
    // A file's hash, taken on a thread of its own while the save goes on.
    struct EarlyHash;
    // The kept file's name in the run's folder, or empty when the file could not be kept. early
    // and newEarly, when they are of the opened file and of newFile, have their hashes.
    std::string Keep(const host::OpenedFile& opened, const std::string& target, int newFile, EarlyHash* early,
                     EarlyHash* newEarly);
    // Forgets a kept file whose save failed after all.
    void Drop(const std::string& kept);
    bool MakeRunFolder(std::string& reason);
    void Warn(const std::string& path, const std::string& reason);
    // Writes the journal as it is now, or adds logLine, the last change, to its log (under the
    // mutex).
    bool WriteNow(const std::string& logLine);

    std::string m_root;
    std::function<void(const std::string&)> m_warn;
    mutable std::mutex m_mutex;
    std::mutex m_warnMutex;
    Journal m_journal;
    std::vector<std::string> m_fileTexts;  // the journal's entries, rendered once
    std::chrono::steady_clock::time_point m_lastSync{};
    bool m_unsynced = false;
    std::string m_folder;
    std::unique_ptr<RunLock> m_lock;
    int m_nextKept = 0;
    bool m_warned = false;
    bool m_folderFailed = false;
};

}  // namespace history
