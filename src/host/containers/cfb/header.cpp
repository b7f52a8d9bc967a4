/*
 * Turns the file's first bytes into a Header, refusing with Damage everything except the version
 * and sector-size pairs the format allows, together with 64-byte mini sectors and the 4096-byte
 * cutoff. The 512 bytes are kept in raw, and every field is read from that copy.
 */
#include "host/containers/cfb/header.h"

#include "host/binary/little_endian.h"
#include "host/containers/cfb/compound_file.h"
#include "host/files/damage.h"

namespace host::cfb {

Header ReadHeader(std::string_view first512) {
    // The signature is tested before the length, so its message wins when both checks would fail.
    if (!CompoundFile::HasSignature(first512)) {
        throw Damage("the file is no compound file");
    }
    if (first512.size() < kHeaderSize) {
        throw Damage("the file ends inside its header");
    }
    namespace f = header_field;
    Header header;
    header.raw = std::string(first512.substr(0, kHeaderSize));
    // The view points into header.raw, which stays alive in header until the return.
    std::string_view raw = header.raw;
    // Read little-endian, the mark must come out as 0xFFFE.
    if (Le16(raw, f::kByteOrder) != 0xFFFE) {
        throw Damage("the header's byte order mark is wrong");
    }
    header.majorVersion = Le16(raw, f::kMajorVersion);
    uint16_t shift = Le16(raw, f::kSectorShift);
    if (!(header.majorVersion == 3 && shift == 9) && !(header.majorVersion == 4 && shift == 12)) {
        throw Damage("the header's version and sector size are not a pair the format knows");
    }
    // A shift of 9 gives 512-byte sectors and 12 gives 4096.
    header.sectorSize = uint32_t{1} << shift;
    if (Le16(raw, f::kMiniSectorShift) != 6) {
        throw Damage("the header's mini sector size is not 64 bytes");
    }
    if (Le32(raw, f::kMiniStreamCutoff) != kMiniStreamCutoff) {
        throw Damage("the header's mini stream cutoff is not 4096 bytes");
    }
    // Counts and first sectors are kept as stored; the source reader checks them against the file.
    header.fatSectors = Le32(raw, f::kFatSectors);
    header.firstDirectorySector = Le32(raw, f::kFirstDirectorySector);
    header.firstMiniFatSector = Le32(raw, f::kFirstMiniFatSector);
    header.firstDifatSector = Le32(raw, f::kFirstDifatSector);
    header.difatSectors = Le32(raw, f::kDifatSectors);
    // The 109 entries at offset 76 end exactly at byte 512.
    for (size_t i = 0; i < kHeaderDifatEntries; ++i) {
        header.difat[i] = Le32(raw, f::kDifat + 4 * i);
    }
    return header;
}

}  // namespace host::cfb
