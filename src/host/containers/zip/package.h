// A workbook file that is a zip package (.xlsx, .xlsm, .xlsb, .ods). The only place that knows
// about the archive: it reads parts, and saves by copying every entry that did not change exactly
// as it is stored (no re-compression, same order), through the safe save.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/containers/zip/deflate.h"
#include "host/containers/zip/inflating_part.h"
#include "host/files/opened_file.h"
#include "host/files/safe_save.h"

struct zip;
struct zip_stat;

namespace host {

// Parts larger than this are refused (offsets into a part are 32-bit, and memory is finite).
inline constexpr uint64_t kMaxPartSize = (uint64_t{1} << 31) - 1;
// Parts past this size that deflate better than this ratio are taken for archive bombs.
inline constexpr uint64_t kBombThreshold = uint64_t{64} << 20;
inline constexpr uint64_t kMaxRatio = 300;
// Deflated parts from this size on are inflated on a thread of their own by ReadInflating.
inline constexpr uint64_t kInflateAside = uint64_t{4} << 20;

// Whether a file's first bytes are those of a zip archive.
bool LooksLikeZip(std::string_view head);

class ZipPackage {
public:
    // Reads the opened file as a zip archive. Fails with a refusal naming the file when it is not
    // a zip archive or a damaged one.
    ZipPackage(std::unique_ptr<OpenedFile> file, WriteFault writeFault);
    ~ZipPackage();
    ZipPackage(const ZipPackage&) = delete;
    ZipPackage& operator=(const ZipPackage&) = delete;

    const std::string& Path() const { return m_file->Path(); }
    // The entries' names in archive order.
    std::vector<std::string> Names() const;
    bool Has(std::string_view name) const;  // names compared case-insensitively
    // The uncompressed size of an entry; fails when it is missing.
    uint64_t Size(std::string_view name) const;
    // The uncompressed bytes of an entry; fails with a refusal when it is missing, damaged, or
    // too large.
    std::string Read(std::string_view name) const;
    // The same as it is inflated on a thread of its own, to be read as it comes in, when it is a
    // large deflated one; whole at once otherwise. A damaged part fails here or at its Take().
    std::unique_ptr<InflatingPart> ReadInflating(std::string_view name) const;
    // Streams an entry in pieces to sink (which answers false to stop early).
    void Stream(std::string_view name, const std::function<bool(std::string_view)>& sink) const;

    // Before the new entries are made: a save in place is coming (SaveComing).
    void AnnounceSave() const;
    // Writes the package with these entries replaced or added (already deflated) and those
    // removed. Nothing changes on disk unless everything succeeds. Afterwards the package reads
    // the new file.
    void Save(const std::map<std::string, const Deflated*>& replaced, const std::vector<std::string>& removed);
    // The same written to another file (created or replaced), the package's own file untouched.
    void SaveCopyAs(const std::string& path, const std::map<std::string, const Deflated*>& replaced,
                    const std::vector<std::string>& removed);

private:
    struct Source;
    int64_t Index(std::string_view name) const;
    // The entry's record, once checked against what the archive can hold.
    struct zip_stat Checked(std::string_view name, const std::string& shownName) const;
    std::string Compressed(const struct zip_stat& st, const std::string& shownName) const;
    void OpenArchive();
    void CloseArchive();
    void Write(const std::string& path, const std::map<std::string, const Deflated*>& replaced,
               const std::vector<std::string>& removed, bool copy);

    std::unique_ptr<OpenedFile> m_file;
    WriteFault m_writeFault;
    std::unique_ptr<Source> m_source;
    zip* m_archive = nullptr;
};

}  // namespace host
