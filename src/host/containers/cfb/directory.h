// The directory: 128-byte slots, each an entry, linked into one tree of storages and streams.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/containers/cfb/compound_file.h"

namespace host::cfb {

// Where a directory slot keeps its fields.
namespace slot_field {
inline constexpr size_t kName = 0;
inline constexpr size_t kNameLength = 64;
inline constexpr size_t kType = 66;
inline constexpr size_t kLeft = 68;
inline constexpr size_t kRight = 72;
inline constexpr size_t kChild = 76;
inline constexpr size_t kClsid = 80;
inline constexpr size_t kStateBits = 96;
inline constexpr size_t kCreated = 100;
inline constexpr size_t kModified = 108;
inline constexpr size_t kStart = 116;
inline constexpr size_t kSize = 120;
}  // namespace slot_field

// The entries of every slot of directory (whole slots, as read). Walks the tree from the root
// and refuses with Damage: a first slot that is no root, links that point outside the directory
// or reach an entry twice (a loop), an entry in the tree that is neither storage nor stream or
// whose name length is odd or outside 2..64 bytes, two entries of one storage with the same name. Slots outside
// the tree are taken as they are. A version 3 size keeps its low 32 bits only.
std::vector<Entry> ReadEntries(std::string_view directory, uint16_t majorVersion);

// The name of a slot by its length field (held to the slot's 32 units), without the terminator.
std::u16string SlotName(std::string_view slot);
uint32_t SlotStart(std::string_view slot);

}  // namespace host::cfb
