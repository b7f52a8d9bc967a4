// Saving a workbook file so that it is always either the old file or the complete new one, even
// when the machine dies midway: the new file is written beside the old one, unnamed until it is
// complete, flushed to disk with the old file's permissions and owner, and then renamed over the
// old one; the folder is flushed last. A symbolic link is saved through to its target.
//
// A save never replaces a file that another program (or another conversion) saved after it was
// opened here: just before the rename, under a lock on the opened file, the file at the path must
// still be the one that was opened, unchanged.
//
// Every file format's host writes through this; what it writes is its own business.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "host/contract/failure.h"
#include "host/files/opened_file.h"

namespace host {

// Test seam: answers true when the write of length bytes at offset of the new file must fail as
// on a full disk.
using WriteFault = std::function<bool(uint64_t offset, uint64_t length)>;

class SafeSave {
public:
    // A new version of the opened file (copy false) or a copy of it at path (copy true; path may
    // be new, but may not be the opened file itself). Checks that the target can be written:
    // fails with a refusal when it is read-only, its folder is read-only, or it is gone.
    SafeSave(const OpenedFile& opened, const std::string& path, bool copy, WriteFault fault = {});
    // Rolls back what was not committed: nothing of it stays on disk.
    ~SafeSave();
    SafeSave(const SafeSave&) = delete;
    SafeSave& operator=(const SafeSave&) = delete;

    // Non-throwing steps, for callers that write from inside a library's callbacks. Each answers
    // false when it failed; Problem() then says why.
    bool Begin();
    bool WriteAt(uint64_t offset, const void* data, uint64_t length);
    bool Commit();
    void Rollback();
    uint64_t WrittenEnd() const { return m_writeEnd; }

    // The failure that describes what went wrong, naming the file.
    Failure Problem() const;
    // Whether the last failure was another program's save coming first.
    bool ChangedElsewhere() const { return m_changedElsewhere; }

    // Throwing steps, for callers that write the file themselves: Start, then Append in order,
    // then Finish. A failure throws Problem(), and nothing stays on disk.
    void Start();
    void Append(const void* data, uint64_t length);
    void Finish();
    // Start, the opened file's bytes as they are, Finish: a copy of a workbook without changes.
    void CopyOpened();

private:
    bool Fail(int systemError);
    bool NameTempFile();
    bool StillAsOpened() const;
    std::string TempPattern() const;

    const OpenedFile& m_opened;
    std::string m_path;  // as the caller named it
    bool m_copy;
    WriteFault m_fault;
    std::string m_target;  // the real file behind the path
    struct stat m_targetStat {};
    std::string m_tempPath;
    int m_tempFd = -1;
    uint64_t m_writeEnd = 0;
    std::string m_reason;  // why writing failed, for the user
    bool m_folderRefused = false;
    bool m_changedElsewhere = false;
};

}  // namespace host
