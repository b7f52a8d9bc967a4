/*
 * Parses the directory's 128-byte slots into entries and checks that the entries in use form one
 * tree under the root. ReadEntries checks the slot count, checks that slot 0 is a root with a
 * well-formed name, and converts every slot with EntryOfSlot. WalkTree then marks the entries
 * reachable from the root's child link and records each one's storage. CheckNamesUnique compares
 * the names of the reached entries within each storage. Any break throws Damage; slots outside the
 * tree keep inTree false and are otherwise taken as read.
 */
#include "host/containers/cfb/directory.h"

#include <algorithm>
#include <utility>

#include "host/binary/little_endian.h"
#include "host/containers/cfb/header.h"
#include "host/containers/cfb/names.h"

namespace host::cfb {

namespace {

namespace f = slot_field;

// The name field holds 32 UTF-16 units, the terminator included.
constexpr size_t kMaxNameBytes = 64;

std::string_view Slot(std::string_view directory, uint32_t id) {
    // Slot id covers bytes id*128 up to id*128+127 of the directory; for id 3 that is bytes 384 to
    // 511.
    return directory.substr(id * kEntrySize, kEntrySize);
}

// The length field counts the terminator. Some writers put a character where the terminator
// belongs (a root named "R" of length 2); the length is what their readers go by.
bool NameIsWellFormed(std::string_view slot) {
    // Accepted lengths are even and run from 2 to 64. A length of 2 is an empty name holding only
    // the terminator, and 64 is 31 characters plus the terminator; 63 and 66 are refused.
    uint16_t length = Le16(slot, f::kNameLength);
    return length % 2 == 0 && length >= 2 && length <= kMaxNameBytes;
}

Entry EntryOfSlot(std::string_view slot, uint16_t majorVersion) {
    Entry entry;
    uint8_t type = static_cast<uint8_t>(slot[f::kType]);
    // Any type byte other than 1, 2 or 5, 0 included, makes the entry Unused.
    entry.type = type == 1   ? EntryType::Storage
                 : type == 2 ? EntryType::Stream
                 : type == 5 ? EntryType::Root
                             : EntryType::Unused;
    // SlotName goes by the length field and drops the terminator unit, so the text stored past the
    // length is never seen.
    entry.name = Utf8FromUtf16(SlotName(slot));
    // Storages and unused slots keep Entry's default size.
    if (entry.type == EntryType::Stream || entry.type == EntryType::Root) {
        // Old writers left garbage in the high half of version 3 sizes.
        entry.size = majorVersion == 3 ? Le32(slot, f::kSize) : Le64(slot, f::kSize);
    }
    // The class id is copied byte for byte, with no byte-order change.
    for (size_t i = 0; i < entry.clsid.size(); ++i) {
        entry.clsid[i] = static_cast<uint8_t>(slot[f::kClsid + i]);
    }
    entry.stateBits = Le32(slot, f::kStateBits);
    entry.created = Le64(slot, f::kCreated);
    entry.modified = Le64(slot, f::kModified);
    return entry;
}

// Every entry of the tree under the root, each with its parent; Damage for what breaks the tree.
void WalkTree(std::string_view directory, std::vector<Entry>& entries) {
    // Walks with an explicit stack of (entry, storage it belongs to), starting from the root's
    // child with storage 0.
    const auto count = static_cast<uint32_t>(entries.size());
    std::vector<std::pair<uint32_t, uint32_t>> pending;  // (entry, its storage), explicit: trees may be deep
    pending.emplace_back(Le32(Slot(directory, 0), f::kChild), 0);
    // The root is marked before the walk, so a link back to slot 0 counts as a loop.
    entries[0].inTree = true;
    while (!pending.empty()) {
        auto [id, parent] = pending.back();
        pending.pop_back();
        // Absent links are pushed as kNoStream and dropped here, so the pushes below need no check
        // of their own.
        if (id == kNoStream) {
            continue;
        }
        if (id >= count) {
            throw Damage("a directory link points outside the directory");
        }
        Entry& entry = entries[id];
        // An entry may be reached only once; a second arrival, through a cycle or through two
        // links to one entry, is reported as a loop.
        if (entry.inTree) {
            throw Damage("the directory tree loops");
        }
        // This also refuses a second root or an Unused slot that is linked into the tree.
        if (entry.type != EntryType::Storage && entry.type != EntryType::Stream) {
            throw Damage("a directory entry in use is neither a storage nor a stream");
        }
        std::string_view slot = Slot(directory, id);
        if (!NameIsWellFormed(slot)) {
            throw Damage("a directory entry's name is malformed");
        }
        entry.inTree = true;
        // Left and right siblings share their storage, while a storage's child gets the storage's
        // own id. For example, if the root's child is storage 1, whose left is 2 and whose child
        // is 3, then 2 gets parent 0 and 3 gets parent 1.
        entry.parent = parent;
        pending.emplace_back(Le32(slot, f::kLeft), parent);
        pending.emplace_back(Le32(slot, f::kRight), parent);
        if (entry.type == EntryType::Storage) {
            pending.emplace_back(Le32(slot, f::kChild), id);
        }
    }
}

// Two entries of one storage with the same name would make a name mean two streams.
void CheckNamesUnique(std::string_view directory, const std::vector<Entry>& entries) {
    // The keys are (parent, folded name); sorting them puts equal keys next to each other, so one
    // adjacent_find finds any duplicate.
    std::vector<std::pair<uint32_t, std::u16string>> keys;
    // The loop starts at 1 because the root has no siblings to clash with.
    for (uint32_t id = 1; id < entries.size(); ++id) {
        if (entries[id].inTree) {
            // The raw UTF-16 name is folded unit by unit, so "Book" and "BOOK" under storage 0
            // both become (0, "BOOK").
            std::u16string key = SlotName(Slot(directory, id));
            std::transform(key.begin(), key.end(), key.begin(), UpperForCompare);
            keys.emplace_back(entries[id].parent, std::move(key));
        }
    }
    std::sort(keys.begin(), keys.end());
    if (std::adjacent_find(keys.begin(), keys.end()) != keys.end()) {
        throw Damage("two entries of one storage have the same name");
    }
}

}  // namespace

std::u16string SlotName(std::string_view slot) {
    // A length of 64 or more gives 32 units, and 31 are taken. A length of 0 or 1 gives 0 units
    // and an empty name, and an odd length such as 5 gives 2 units and 1 character.
    size_t units = std::min<size_t>(Le16(slot, f::kNameLength), kMaxNameBytes) / 2;
    std::u16string name;
    // Writing i + 1 < units keeps the test from wrapping when units is 0; the last unit is the
    // terminator and is skipped.
    for (size_t i = 0; i + 1 < units; ++i) {
        name += static_cast<char16_t>(Le16(slot, f::kName + 2 * i));
    }
    return name;
}

uint32_t SlotStart(std::string_view slot) {
    // This reads the first sector (or mini sector) of the slot's chain.
    return Le32(slot, f::kStart);
}

std::vector<Entry> ReadEntries(std::string_view directory, uint16_t majorVersion) {
    // Trailing bytes short of a whole slot are ignored.
    size_t count = directory.size() / kEntrySize;
    // Ids run up to count - 1, so a larger count would let ids reach marker values such as
    // kNoStream.
    if (count > kMaxRegularSector) {
        throw Damage("the directory is larger than the format allows");
    }
    // Testing count == 0 first keeps the type byte from being read out of an empty directory.
    if (count == 0 || static_cast<uint8_t>(directory[f::kType]) != 5) {
        throw Damage("the directory does not begin with the root");
    }
    // The root's name is checked here because WalkTree never checks slot 0.
    if (!NameIsWellFormed(Slot(directory, 0))) {
        throw Damage("a directory entry's name is malformed");
    }
    std::vector<Entry> entries;
    entries.reserve(count);
    for (uint32_t id = 0; id < count; ++id) {
        entries.push_back(EntryOfSlot(Slot(directory, id), majorVersion));
    }
    WalkTree(directory, entries);
    // This must follow WalkTree, which sets the inTree and parent fields that the name check
    // groups by.
    CheckNamesUnique(directory, entries);
    return entries;
}

}  // namespace host::cfb
