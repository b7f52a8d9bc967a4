// A run's journal: what the run was and, for every file it replaced, where the old file is kept
// and what the run wrote in its place. Stored as indented JSON (journal.json in the run's
// folder), written whole to a new file that then replaces the old one, so that a reader never
// meets half a journal. While a run goes on, the files it keeps between two such writes are
// added to a log beside it (journal.json.more, a line of JSON each), so that a batch of many
// files does not write its whole journal again for every file; a reader takes both.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace history {

// Which file is at a path: it is the same file as long as all four hold.
struct FileIdentity {
    uint64_t device = 0;
    uint64_t inode = 0;
    uint64_t size = 0;
    int64_t mtimeNs = 0;

    static FileIdentity Of(const struct stat& status);
    bool operator==(const FileIdentity&) const = default;
};

struct JournalFile {
    std::string path;     // the workbook, absolute
    std::string kept;     // the old file's name in the run's folder
    bool copied = false;  // a copy; otherwise a hard link to the old file
    uint64_t originalSize = 0;
    int64_t originalMtimeNs = 0;
    std::string originalSha256;
    std::string writtenSha256;
    FileIdentity written;
    std::string undo;  // what the undo did with it: kUndoRestored, or why not; empty before
};

struct Journal {
    std::string id;       // the run's folder name; sorts in the order runs started
    std::string started;  // local time, "2026-12-13 14:02:07"
    std::string program;  // "quorvane-convert" or "quorvane"
    std::string version;
    std::string conversion;  // the catalogue label
    std::string scope;       // "workbook", "active-sheet" or the block
    std::vector<JournalFile> files;
    std::string undone;  // local time of the undo; empty while not undone
};

inline constexpr char kJournalName[] = "journal.json";
inline constexpr char kJournalLogName[] = "journal.json.more";
inline constexpr char kUndoRestored[] = "restored";

// A path that is no UTF-8 (a file name in a legacy encoding) is kept byte for byte as "path_hex",
// beside a "path" for people.
std::string JournalText(const Journal& journal);
// The text of one file's entry as JournalText writes it, for a writer that renders each entry
// once and keeps it (a journal is written again after every file).
std::string JournalFileText(const JournalFile& file);
// The journal with its files' entries rendered (journal.files is not read).
std::string JournalText(const Journal& journal, const std::vector<std::string>& fileTexts);
// Empty when the text is no journal.
std::optional<Journal> ParseJournal(const std::string& text);

// Writes the journal of the run folder atomically: a new file renamed over the old one, so that a
// reader, or a run killed midway, never leaves half a journal. sync: the new file is flushed
// before the rename and the folder after it, so that even a power loss leaves this journal whole.
// False (errno set) when it could not be written.
// Both remove the log once the journal is written: the journal holds its lines then.
bool WriteJournal(const std::string& folder, const Journal& journal, bool sync = true);
bool WriteJournalText(const std::string& folder, const std::string& text, bool sync);
// Adds a line to the log: a file kept (JournalLogFileLine) or one forgotten again
// (JournalLogDropLine). Without a flush to disk. False (errno set) when it could not be written.
bool AppendJournalLog(const std::string& folder, const std::string& line);
std::string JournalLogFileLine(const JournalFile& file);
std::string JournalLogDropLine(const std::string& kept);
// The journal with the log's lines taken in: a file it does not list yet is added, a forgotten
// one removed; a line that does not read (one cut short by a crash) is passed over. Empty when
// the folder has no journal that reads.
std::optional<Journal> ReadJournal(const std::string& folder);

// "2026-12-13 14:02:07" for now, local time.
std::string LocalTimeNow();

}  // namespace history
