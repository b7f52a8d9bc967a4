#include "history/converted_before.h"

#include <sys/stat.h>

#include "history/sha256.h"

namespace history {

ConvertedBefore::ConvertedBefore(const std::vector<StoredRun>& runs) {
    for (const StoredRun& run : runs) {  // oldest first: a later run's entry wins
        for (const JournalFile& file : run.journal.files) {
            // An undo that left the file alone (open elsewhere, say) left it converted.
            if (!run.journal.undone.empty() && file.undo == kUndoRestored) {
                continue;
            }
            size_t index = m_written.size();
            m_written.push_back({file.written, file.writtenSha256, run.journal.conversion, run.journal.started});
            m_byFile[{file.written.device, file.written.inode}] = index;
            m_bySize.emplace(file.written.size, index);
        }
    }
}

std::optional<std::string> ConvertedBefore::Check(const std::string& path) const {
    if (m_written.empty()) {
        return std::nullopt;
    }
    struct stat status {};
    if (stat(path.c_str(), &status) != 0) {
        return std::nullopt;
    }
    FileIdentity identity = FileIdentity::Of(status);
    if (auto found = m_byFile.find({identity.device, identity.inode});
        found != m_byFile.end() && m_written[found->second].identity == identity) {
        return Warning(path, m_written[found->second]);
    }
    auto [first, last] = m_bySize.equal_range(identity.size);
    if (first == last) {
        return std::nullopt;
    }
    std::optional<std::string> digest = Sha256OfFile(path);
    const Written* match = nullptr;
    for (auto it = first; digest && it != last; ++it) {
        if (m_written[it->second].sha256 == *digest && (!match || &m_written[it->second] > match)) {
            match = &m_written[it->second];
        }
    }
    return match ? std::optional<std::string>(Warning(path, *match)) : std::nullopt;
}

std::string ConvertedBefore::Warning(const std::string& path, const Written& written) const {
    return "\"" + path + "\" was converted with \"" + written.conversion + "\" by the run of " +
           written.started.substr(0, 16) + "; converting it again multiplies it again";
}

}  // namespace history
