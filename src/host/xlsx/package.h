// The workbook file as a zip package. The only place that knows about the archive: it reads
// parts, and saves by copying every entry that did not change exactly as it is stored (no
// re-compression), writing the new file beside the old one and moving it over the old one only
// once it is complete and on disk.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/xlsx/deflate.h"

struct zip;

namespace host::xlsx {

// Test seam: answers true when the write of length bytes at offset of the new file must fail
// as on a full disk.
using WriteFault = std::function<bool(uint64_t offset, uint64_t length)>;

// Parts larger than this are refused (offsets into a part are 32-bit, and memory is finite).
inline constexpr uint64_t kMaxPartSize = (uint64_t{1} << 31) - 1;
// Parts past this size that deflate better than this ratio are taken for archive bombs.
inline constexpr uint64_t kBombThreshold = uint64_t{64} << 20;
inline constexpr uint64_t kMaxRatio = 300;

class Package {
public:
    // Opens the file as a zip archive. Fails with a refusal naming the file when it is missing,
    // empty, a compound (OLE2) file, not a zip archive or a damaged one.
    Package(std::string path, WriteFault writeFault);
    ~Package();
    Package(const Package&) = delete;
    Package& operator=(const Package&) = delete;

    const std::string& Path() const { return m_path; }
    bool Has(std::string_view name) const;
    // The uncompressed size of an entry; fails when it is missing.
    uint64_t Size(std::string_view name) const;
    // The uncompressed bytes of an entry; fails with a refusal when it is missing, damaged, or
    // too large.
    std::string Read(std::string_view name) const;
    // Streams an entry in pieces to sink (which answers false to stop early).
    void Stream(std::string_view name, const std::function<bool(std::string_view)>& sink) const;

    // Writes the package with these entries replaced (already deflated) and those removed.
    // Nothing changes on disk unless everything succeeds. Afterwards the package reads the new
    // file.
    void Save(const std::map<std::string, const Deflated*>& replaced, const std::vector<std::string>& removed);
    // The same written to another file (created or replaced), the package's own file untouched.
    void SaveCopyAs(const std::string& path, const std::map<std::string, const Deflated*>& replaced,
                    const std::vector<std::string>& removed);

private:
    struct Source;
    int64_t Index(std::string_view name) const;
    // Opens the file at the path, or the file already open as openFile (which it then owns).
    void OpenArchive(int openFile = -1);
    void CloseArchive();
    void Write(const std::string& path, const std::map<std::string, const Deflated*>& replaced,
               const std::vector<std::string>& removed, bool copy);
    void CopyFile(const std::string& path);

    std::string m_path;
    WriteFault m_writeFault;
    std::unique_ptr<Source> m_source;
    zip* m_archive = nullptr;
};

}  // namespace host::xlsx
