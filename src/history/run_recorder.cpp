#include "history/run_recorder.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <optional>
#include <thread>
#include <utility>

#include "history/sha256.h"
#include "history/write_all.h"
#include "host/files/refusal.h"
#include "host/text/utf8.h"

namespace history {

namespace {

// How often the journal is flushed to disk while a run goes on (and always at its end). A process
// killed between flushes loses nothing: the journal is in the system's cache. A power loss may
// lose the entries of the last second, and only those: those files are converted but cannot be
// undone. Flushing after every file would double the disk flushes of a batch of small files.
constexpr std::chrono::seconds kSyncInterval{1};

// Files from this size on have their old and new bytes hashed on two threads; below it a thread
// costs more than the hash.
constexpr uint64_t kHashAside = uint64_t{1} << 20;

// The new file may be open for writing only: it is read through a descriptor of its own (-1
// when none can be had).
int ReadingDescriptor(int newFile) {
    return open(("/proc/self/fd/" + std::to_string(newFile)).c_str(), O_RDONLY | O_CLOEXEC);
}

// The run's folder name: its start, to the microsecond, so that names sort as the runs started
// (also after pruning has freed an older name).
std::string RunId(int attempt) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    std::tm local{};
    localtime_r(&now.tv_sec, &local);
    char text[48];
    size_t length = std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local);
    std::snprintf(text + length, sizeof text - length, ".%06ld", static_cast<long>(now.tv_nsec / 1000));
    return attempt == 0 ? std::string(text) : std::string(text) + "-" + std::to_string(attempt);
}

// The name a kept file gets after its number: the workbook's name when the journal can hold it
// as it is (UTF-8) and it fits in a file name, else only its extension.
std::string KeptName(const std::string& name) {
    if (name.size() <= 200 && host::IsValidUtf8(name)) {
        return name;
    }
    size_t dot = name.rfind('.');
    std::string extension = dot == std::string::npos ? std::string() : name.substr(dot);
    bool plain = extension.size() <= 16;
    for (char c : extension) {
        plain = plain && static_cast<unsigned char>(c) < 0x80;
    }
    return plain ? "workbook" + extension : "workbook";
}

bool CopyPlain(int from, int to, uint64_t size) {
    std::string buffer(size_t{1} << 20, '\0');
    for (uint64_t offset = 0; offset < size;) {
        ssize_t got = pread(from, buffer.data(), buffer.size(), static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            if (got == 0) {
                errno = EIO;  // shorter than it was
            }
            return false;
        }
        if (!WriteAll(to, std::string_view(buffer.data(), static_cast<size_t>(got)))) {
            return false;
        }
        offset += static_cast<uint64_t>(got);
    }
    return true;
}

// A private copy of the open file: shared blocks (reflink) where the file system offers them,
// else copied in the kernel, else read and written.
bool CopyKept(int from, uint64_t size, const std::string& to) {
    int out = open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (out < 0) {
        return false;
    }
    bool copied = ioctl(out, FICLONE, from) == 0;
    if (!copied) {
        loff_t in = 0;
        uint64_t left = size;
        bool kernel = true;
        while (left > 0) {
            ssize_t done = copy_file_range(from, &in, out, nullptr, left, 0);
            if (done < 0 && errno == EINTR) {
                continue;
            }
            if (done <= 0) {
                kernel = false;
                break;
            }
            left -= static_cast<uint64_t>(done);
        }
        copied = kernel || (ftruncate(out, 0) == 0 && lseek(out, 0, SEEK_SET) == 0 && CopyPlain(from, out, size));
    }
    copied = copied && fsync(out) == 0;
    int error = errno;
    close(out);
    if (!copied) {
        unlink(to.c_str());
        errno = error;
    }
    return copied;
}

}  // namespace

struct RunRecorder::EarlyHash {
    const host::OpenedFile* opened = nullptr;  // the save's
    int fd = -1;                               // of the file hashed, as the save knows it
    std::optional<std::string> hash;
    int error = 0;
    std::jthread thread;

    bool Of(const host::OpenedFile& file, int descriptor) const { return opened == &file && fd == descriptor; }

    // The hash and errno, once the thread is done; once only.
    std::pair<std::optional<std::string>, int> Take() {
        thread.join();
        return {hash, error};
    }

    // Hashes what reading (closed when done) reads, on a thread of its own; null when no thread
    // could be had, and the file is then hashed later.
    static std::unique_ptr<EarlyHash> Start(const host::OpenedFile& file, int descriptor, int reading) {
        try {
            auto early = std::make_unique<EarlyHash>();
            early->opened = &file;
            early->fd = descriptor;
            EarlyHash* result = early.get();
            early->thread = std::jthread([result, reading, descriptor] {
                result->hash = Sha256OfDescriptor(reading);
                result->error = errno;
                if (reading != descriptor) {
                    close(reading);
                }
            });
            return early;
        } catch (const std::exception&) {
            if (reading != descriptor) {
                close(reading);
            }
            return nullptr;
        }
    }
};

class RunRecorder::FileScope::Observer : public host::SaveObserver {
public:
    explicit Observer(RunRecorder& recorder) : m_recorder(recorder) {}
    // A large file's old bytes are hashed while the new ones are made and written, and its new
    // bytes while they are flushed, when a core is free, rather than after.
    void WillWrite(const host::OpenedFile& opened) override {
        if (opened.Size() < kHashAside || (m_early && m_early->Of(opened, opened.Fd()))) {
            return;
        }
        m_early.reset();
        m_early = EarlyHash::Start(opened, opened.Fd(), opened.Fd());
    }
    void Written(const host::OpenedFile& opened, int newFile) override {
        m_written.reset();
        struct stat written {};
        if (fstat(newFile, &written) != 0 || static_cast<uint64_t>(written.st_size) < kHashAside) {
            return;
        }
        // Opened here, not on the thread: a save that fails now closes newFile at once.
        int reading = ReadingDescriptor(newFile);
        if (reading >= 0) {
            m_written = EarlyHash::Start(opened, newFile, reading);
        }
    }
    void BeforeReplace(const host::OpenedFile& opened, const std::string& target, int newFile) override {
        try {
            m_kept = m_recorder.Keep(opened, target, newFile, m_early.get(), m_written.get());
        } catch (const std::exception& error) {  // the save goes on whatever the history meets
            m_recorder.Warn(target, error.what());
        }
    }
    void AfterReplace(bool replaced) override {
        if (!replaced && !m_kept.empty()) {
            m_recorder.Drop(m_kept);
        }
        m_kept.clear();
        m_early.reset();
        m_written.reset();
    }

private:
    RunRecorder& m_recorder;
    std::string m_kept;
    std::unique_ptr<EarlyHash> m_early;    // of the opened file
    std::unique_ptr<EarlyHash> m_written;  // of the new file
};

RunRecorder::FileScope::FileScope(RunRecorder* recorder)
    : m_observer(recorder ? std::make_unique<Observer>(*recorder) : nullptr), m_scope(m_observer.get()) {}

RunRecorder::FileScope::~FileScope() = default;

RunRecorder::RunRecorder(std::string root, Limits limits, RunDescription description,
                         std::function<void(const std::string&)> warn)
    : m_root(std::move(root)), m_warn(std::move(warn)) {
    m_journal.program = description.program;
    m_journal.version = description.version;
    m_journal.conversion = description.conversion;
    m_journal.scope = description.scope;
    Prune(m_root, limits);
}

RunRecorder::~RunRecorder() {
    // A run that kept nothing (a full history, or every file failed) leaves no folder behind.
    if (!m_folder.empty() && m_journal.files.empty()) {
        RemoveRun(m_folder);
    } else if (m_unsynced) {
        WriteJournalText(m_folder, JournalText(m_journal, m_fileTexts), true);
    }
}

std::string RunRecorder::Folder() const {
    std::lock_guard lock(m_mutex);
    return m_folder;
}

bool RunRecorder::MakeRunFolder(std::string& reason) {
    if (!m_folder.empty()) {
        return true;
    }
    if (m_folderFailed) {
        reason = "the history folder could not be made";
        return false;
    }
    if (!MakePrivateFolder(m_root)) {
        reason = host::refusal::SystemReason(errno);
        m_folderFailed = true;
        return false;
    }
    for (int attempt = 0; attempt < 1000; ++attempt) {
        std::string id = RunId(attempt);
        std::string folder = m_root + "/" + id;
        if (mkdir(folder.c_str(), 0700) == 0) {
            m_lock = std::make_unique<RunLock>(folder);
            m_journal.id = id;
            m_journal.started = LocalTimeNow();
            m_folder = folder;
            return true;
        }
        if (errno != EEXIST) {
            break;
        }
    }
    reason = host::refusal::SystemReason(errno);
    m_folderFailed = true;
    return false;
}

std::string RunRecorder::Keep(const host::OpenedFile& opened, const std::string& target, int newFile, EarlyHash* early,
                              EarlyHash* newEarly) {
    JournalFile entry;
    entry.path = target;
    const struct stat& original = opened.Opened();
    entry.originalSize = static_cast<uint64_t>(original.st_size);
    entry.originalMtimeNs = FileIdentity::Of(original).mtimeNs;
    struct stat written {};
    // The two files are hashed side by side: a large workbook waits for one hash, not two. Each
    // may have been started while the save went on.
    auto started = [&opened](EarlyHash* hash, int descriptor) {
        return hash && hash->Of(opened, descriptor) && hash->thread.joinable() ? hash : nullptr;
    };
    early = started(early, opened.Fd());
    std::unique_ptr<EarlyHash> originalNow;
    if (!early && entry.originalSize >= kHashAside) {
        originalNow = EarlyHash::Start(opened, opened.Fd(), opened.Fd());
        early = originalNow.get();
    }
    auto hashNow = [](int descriptor, int reading) {
        std::optional<std::string> hash = Sha256OfDescriptor(reading >= 0 ? reading : descriptor);
        int error = errno;
        if (reading >= 0 && reading != descriptor) {
            close(reading);
        }
        return std::make_pair(hash, error);
    };
    newEarly = started(newEarly, newFile);
    auto [writtenHash, writtenError] = newEarly ? newEarly->Take() : hashNow(newFile, ReadingDescriptor(newFile));
    auto [originalHash, originalError] = early ? early->Take() : hashNow(opened.Fd(), opened.Fd());
    if (!originalHash || !writtenHash || fstat(newFile, &written) != 0) {
        int error = !originalHash ? originalError : !writtenHash ? writtenError : errno;
        Warn(target, "it could not be read: " + host::refusal::SystemReason(error));
        return {};
    }
    entry.originalSha256 = *originalHash;
    entry.writtenSha256 = *writtenHash;
    entry.written = FileIdentity::Of(written);

    std::string folder;
    {
        std::lock_guard lock(m_mutex);
        std::string reason;
        if (!MakeRunFolder(reason)) {
            Warn(target, reason);
            return {};
        }
        folder = m_folder;
        char number[16];
        std::snprintf(number, sizeof number, "%04d-", ++m_nextKept);
        entry.kept = number + KeptName(host::BaseNameOf(target));
    }
    std::string kept = folder + "/" + entry.kept;
    // The opened file itself, by its descriptor: it is the very file the save replaces.
    std::string opened_fd = "/proc/self/fd/" + std::to_string(opened.Fd());
    if (linkat(AT_FDCWD, opened_fd.c_str(), AT_FDCWD, kept.c_str(), AT_SYMLINK_FOLLOW) != 0) {
        if (!CopyKept(opened.Fd(), entry.originalSize, kept)) {
            Warn(target, host::refusal::SystemReason(errno));
            return {};
        }
        entry.copied = true;
    }

    std::string text = JournalFileText(entry);
    std::string line = JournalLogFileLine(entry);
    std::lock_guard lock(m_mutex);
    m_journal.files.push_back(entry);
    m_fileTexts.push_back(std::move(text));
    if (!WriteNow(line)) {
        int error = errno;
        m_journal.files.pop_back();
        m_fileTexts.pop_back();
        unlink(kept.c_str());
        Warn(target, host::refusal::SystemReason(error));
        return {};
    }
    return entry.kept;
}

void RunRecorder::Drop(const std::string& kept) {
    std::lock_guard lock(m_mutex);
    for (size_t i = 0; i < m_journal.files.size(); ++i) {
        if (m_journal.files[i].kept == kept) {
            m_journal.files.erase(m_journal.files.begin() + static_cast<std::ptrdiff_t>(i));
            m_fileTexts.erase(m_fileTexts.begin() + static_cast<std::ptrdiff_t>(i));
            WriteNow(JournalLogDropLine(kept));
            unlink((m_folder + "/" + kept).c_str());
            return;
        }
    }
}

bool RunRecorder::WriteNow(const std::string& logLine) {
    auto now = std::chrono::steady_clock::now();
    bool sync = now - m_lastSync >= kSyncInterval;
    // Between flushes only the change is added, to the log: the journal is written whole at
    // most once a second, not again for every file.
    if (!sync && AppendJournalLog(m_folder, logLine)) {
        m_unsynced = true;
        return true;
    }
    if (!WriteJournalText(m_folder, JournalText(m_journal, m_fileTexts), sync)) {
        return false;
    }
    if (sync) {
        m_lastSync = now;
    }
    m_unsynced = !sync;
    return true;
}

void RunRecorder::Warn(const std::string& path, const std::string& reason) {
    std::lock_guard lock(m_warnMutex);
    if (m_warned) {
        return;
    }
    m_warned = true;
    if (m_warn) {
        m_warn("the run history could not keep \"" + path + "\" (" + reason +
               "); it is converted, but this run cannot be undone");
    }
}

}  // namespace history
