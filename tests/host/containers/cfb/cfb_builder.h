// Small compound files for tests, laid out by a builder of their own (not the library's writer),
// and the helpers to find and change bytes in them: where a slot, a FAT entry or a stream's
// sectors are.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "host/containers/cfb/compound_file.h"

namespace cfb_test {

inline constexpr uint32_t kNone = 0xFFFFFFFF;
inline constexpr uint32_t kEnd = 0xFFFFFFFE;
inline constexpr uint32_t kFree = 0xFFFFFFFF;

struct Node {
    std::u16string name;
    host::cfb::EntryType type = host::cfb::EntryType::Stream;
    uint32_t parent = 0;  // index into Layout::nodes
    std::string data{};   // streams
    std::array<uint8_t, 16> clsid{};
    uint32_t stateBits = 0;
    uint64_t created = 0;
    uint64_t modified = 0;
    bool linked = true;  // false: the slot is written but no link reaches it
};

struct Layout {
    uint16_t version = 3;
    std::vector<Node> nodes;     // nodes[0] is the root; slots follow this order
    size_t spareSlots = 0;       // unused slots after the nodes (more fill up the last sector)
    bool reverseChains = false;  // each regular stream's sectors run backwards through the file
};

// Children of each storage form a balanced tree, sorted as the format sorts names (ASCII case
// folding suffices for the names tests use); small streams go to the mini stream.
std::string Build(const Layout& layout);

// Root; "Workbook" (10000 bytes); "Small" (300); storage "Store" holding "Inner" (5000) and
// "Tiny" (10); every stream's bytes distinct.
Layout Sample(uint16_t version = 3);
std::string Bytes(size_t length, uint32_t seed);

// Places in a file whose FAT fits the header's 109 sectors.
uint32_t SectorSize(const std::string& file);
size_t SectorOffset(const std::string& file, uint32_t sector);
std::vector<uint32_t> Chain(const std::string& file, uint32_t first);
size_t FatEntryOffset(const std::string& file, uint32_t sector);
size_t SlotOffset(const std::string& file, uint32_t slot);
size_t MiniFatEntryOffset(const std::string& file, uint32_t miniSector);
uint32_t SlotStart(const std::string& file, uint32_t slot);

uint32_t Get32(const std::string& file, size_t offset);
void Set16(std::string& file, size_t offset, uint16_t value);
void Set32(std::string& file, size_t offset, uint32_t value);
void Set64(std::string& file, size_t offset, uint64_t value);

// Opens bytes held in memory, which must outlive the result (so not a temporary).
host::cfb::CompoundFile Open(const std::string& file);
host::cfb::CompoundFile Open(const std::string&& file) = delete;
// The file written by Write(id, bytes).
std::string Rewrite(const host::cfb::CompoundFile& file, uint32_t id, std::string_view bytes);
// The slot of the entry at this path ("Store/Inner"); fails the test when absent.
uint32_t Find(const host::cfb::CompoundFile& file, const std::string& path);

}  // namespace cfb_test
