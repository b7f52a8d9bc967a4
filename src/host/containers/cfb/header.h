// The fixed facts of the compound file layout and its header, read with every check that can be
// made before anything else of the file is looked at.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace host::cfb {

// Sector numbers above kMaxRegularSector are markers, not places.
inline constexpr uint32_t kMaxRegularSector = 0xFFFFFFFA;
inline constexpr uint32_t kDifatSector = 0xFFFFFFFC;
inline constexpr uint32_t kFatSector = 0xFFFFFFFD;
inline constexpr uint32_t kEndOfChain = 0xFFFFFFFE;
inline constexpr uint32_t kFreeSector = 0xFFFFFFFF;
inline constexpr uint32_t kNoStream = 0xFFFFFFFF;

inline constexpr size_t kHeaderSize = 512;
inline constexpr size_t kHeaderDifatEntries = 109;
inline constexpr size_t kEntrySize = 128;
inline constexpr uint32_t kMiniSectorSize = 64;
inline constexpr uint64_t kMiniStreamCutoff = 4096;
// Version 3 stream sizes are 32-bit and at most 2 GB.
inline constexpr uint64_t kMaxVersion3StreamSize = uint64_t{1} << 31;

inline uint64_t CeilDiv(uint64_t value, uint64_t unit) {
    return value / unit + (value % unit != 0);
}

// Where the header keeps its fields.
namespace header_field {
inline constexpr size_t kMajorVersion = 26;
inline constexpr size_t kByteOrder = 28;
inline constexpr size_t kSectorShift = 30;
inline constexpr size_t kMiniSectorShift = 32;
inline constexpr size_t kDirectorySectors = 40;
inline constexpr size_t kFatSectors = 44;
inline constexpr size_t kFirstDirectorySector = 48;
inline constexpr size_t kMiniStreamCutoff = 56;
inline constexpr size_t kFirstMiniFatSector = 60;
inline constexpr size_t kMiniFatSectors = 64;
inline constexpr size_t kFirstDifatSector = 68;
inline constexpr size_t kDifatSectors = 72;
inline constexpr size_t kDifat = 76;
}  // namespace header_field

struct Header {
    std::string raw;  // the first 512 bytes as they are
    uint16_t majorVersion = 3;
    uint32_t sectorSize = 512;
    uint32_t fatSectors = 0;
    uint32_t firstDirectorySector = kEndOfChain;
    uint32_t firstMiniFatSector = kEndOfChain;
    uint32_t firstDifatSector = kEndOfChain;
    uint32_t difatSectors = 0;
    std::array<uint32_t, kHeaderDifatEntries> difat{};
};

// Reads the header from the file's first 512 bytes. Accepts exactly what the format allows:
// version 3 with 512-byte sectors or version 4 with 4096-byte sectors, 64-byte mini sectors and
// the 4096-byte cutoff; anything else is Damage.
Header ReadHeader(std::string_view first512);

}  // namespace host::cfb
