// Whether a file about to be converted holds what a kept run wrote: then converting it again
// multiplies its numbers again. Cheap enough for every file of a batch: a file is looked up by its
// identity (device, inode, size, modification time) first, and hashed only when its size is one
// that a run wrote, which also finds a copy of a converted file under another name.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "history/run_store.h"

namespace history {

class ConvertedBefore {
public:
    // The files that the runs wrote, but not those an undo restored.
    explicit ConvertedBefore(const std::vector<StoredRun>& runs);

    // The warning for the file at path (named as given), or empty when no kept run wrote it.
    std::optional<std::string> Check(const std::string& path) const;

private:
    struct Written {
        FileIdentity identity;
        std::string sha256;
        std::string conversion;
        std::string started;
    };
    std::string Warning(const std::string& path, const Written& written) const;

    std::vector<Written> m_written;
    std::map<std::pair<uint64_t, uint64_t>, size_t> m_byFile;  // (device, inode): the last run's
    std::multimap<uint64_t, size_t> m_bySize;
};

}  // namespace history
