// A compound file (OLE2 structured storage): the container of .xls and other legacy Office files.
// Reads one soundly, and writes it back with one stream replaced and everything else kept.
//
// Contract:
// - Nothing is trusted before it is checked against the file: every chain of sectors (DIFAT,
//   FAT, directory, mini FAT, mini stream, each stream) is followed with loops, sectors outside
//   the file and chains shorter than their size refused, and no size or count is allocated for
//   before it is known to fit in the file. A file that is no sound compound file throws Damage.
// - What real writers leave untidy is read as the format's own readers read it: bytes after the
//   last sector, a short last sector, chains longer than their stream, unused directory entries,
//   entries outside the tree, the high half of a version 3 stream size, a mini FAT sector count
//   that disagrees with its chain, a name length that leaves out the last character.
// - A stream whose own chain is damaged does not stop the file from opening: ReadStream of it,
//   and Write of any other stream, throw Damage. Streams may share sectors, but together they
//   claim no more sectors than the file holds (a stream past that is damaged), so that crafted
//   sharing cannot make work or memory outgrow the file.
// - Write produces a compound file in which every directory entry keeps its slot and every
//   byte of it (name, type, colour, tree links, CLSID, state bits, times) except the start sector
//   and size of streams and of the root (the mini stream); every stream keeps its bytes, the one
//   replaced holds the new ones. The header keeps everything but the counts and places of the
//   FAT, DIFAT, directory and mini FAT, which are laid out anew (in version 4 the rest of its
//   4096-byte sector is zeros). Entries outside the tree are
//   kept as they are; the data of a stream among them is copied when its chain reads soundly,
//   otherwise it is written empty (start "end of chain", size 0).
// - Write reads the other streams from the source piece by piece while it writes: memory beyond
//   the new stream's bytes stays at about the output piece size (1 MiB).
// - Version 3 (512-byte sectors) and version 4 (4096-byte sectors); only the mini sector size
//   (64) and cutoff (4096) the format fixes.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/files/damage.h"

namespace host::cfb {

// A file that is no sound compound file.
using host::Damage;

// Reads length bytes at offset into buffer; false when the file holds fewer (it is shorter than
// the size it was opened with), which is Damage. Read errors it throws itself, and they pass
// through unchanged.
using ReadAt = std::function<bool(uint64_t offset, char* buffer, size_t length)>;
// Takes the writer's output in order, in pieces of about 1 MiB; may throw, which stops the write.
using Sink = std::function<void(std::string_view bytes)>;

// Reads from bytes held in memory, which must outlive every use of the reader.
ReadAt ReadFromMemory(std::string_view bytes);

inline constexpr uint32_t kNoEntry = 0xFFFFFFFF;

struct SourceFile;

enum class EntryType : uint8_t {
    Unused = 0,  // also a slot outside the tree whose type byte is none of the others
    Storage = 1,
    Stream = 2,
    Root = 5,
};

// One directory slot; Entries()[id] is slot id.
struct Entry {
    std::string name;  // UTF-8 (an unpaired surrogate becomes U+FFFD)
    EntryType type = EntryType::Unused;
    bool inTree = false;         // reached from the root: part of what readers of the file see
    uint32_t parent = kNoEntry;  // the storage holding it; none for the root and outside the tree
    uint64_t size = 0;           // streams: their length; the root: the mini stream's
    std::array<uint8_t, 16> clsid{};
    uint32_t stateBits = 0;
    uint64_t created = 0;  // FILETIME, 0 when not recorded
    uint64_t modified = 0;
};

class CompoundFile {
public:
    // Whether the bytes begin with the compound file signature (D0 CF 11 E0 A1 B1 1A E1).
    static bool HasSignature(std::string_view firstBytes);

    // Reads and checks the header, DIFAT, FAT, directory, mini FAT and mini stream, and the chain
    // of every stream; throws Damage.
    CompoundFile(ReadAt read, uint64_t fileSize);
    ~CompoundFile();
    CompoundFile(CompoundFile&&) noexcept;
    CompoundFile& operator=(CompoundFile&&) noexcept;

    uint16_t MajorVersion() const;
    const std::vector<Entry>& Entries() const { return m_entries; }
    // A stream or storage directly in the root storage, names compared as the format compares
    // them (case-insensitively: "BOOK", "WorkBook" and "Workbook" are one name); none when absent.
    std::optional<uint32_t> FindInRoot(std::string_view name) const;
    // The bytes of stream id (a slot of type Stream, in the tree or not). Throws Damage when its
    // chain is damaged or the file changed underneath, std::invalid_argument for an id that is no
    // stream.
    std::string ReadStream(uint32_t id) const;
    // Writes the whole compound file with stream id holding bytes instead, to sink. Throws
    // Damage, before the first byte reaches the sink, when another stream's chain is damaged, and
    // partway when the file turns out shorter than it was (what the sink got is then to be
    // dropped); std::invalid_argument for an id that is no stream in the tree; std::length_error
    // when the new stream is too large for the file's version.
    void Write(uint32_t id, std::string_view bytes, const Sink& sink) const;

private:
    void CheckStreamId(uint32_t id, bool inTree) const;

    std::vector<Entry> m_entries;  // before m_source, which fills it
    std::unique_ptr<SourceFile> m_source;
};

}  // namespace host::cfb
