/*
 * Builds compound files from a Layout with its own writer, and gives tests helpers to locate and
 * patch their bytes. Build sorts each storage's children into balanced trees and places small
 * streams in a mini stream of 64-byte units. It then lays out sectors in a fixed order (FAT,
 * directory, mini FAT, mini stream, then each large stream) before writing the header, the FAT and
 * the directory slots. The reading helpers start from the header: the sector size from its shift,
 * the FAT sectors from its 109-entry list, and chains by following FAT entries.
 */
#include "host/containers/cfb/cfb_builder.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "host/binary/little_endian.h"

namespace cfb_test {

namespace {

using host::cfb::EntryType;

uint64_t CeilDiv(uint64_t value, uint64_t unit) {
    return (value + unit - 1) / unit;
}

// Orders names first by length, then by code unit with only a-z folded to upper case. So "Tiny"
// sorts before "Inner", and "Small" before "Store".
bool NameLess(const std::u16string& a, const std::u16string& b) {
    if (a.size() != b.size()) {
        return a.size() < b.size();
    }
    auto upper = [](char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c; };
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [&](char16_t x, char16_t y) { return upper(x) < upper(y); });
}

struct Links {
    std::vector<uint32_t> left, right, child;
};

// Takes the middle of the sorted range as the subtree root and recurses on each side, so depths
// differ by at most one. For [0, 3) the middle is position 1, and positions 0 and 2 become its
// children. An empty range gives kNone.
uint32_t Balance(const std::vector<uint32_t>& sorted, size_t begin, size_t end, Links& links) {
    if (begin >= end) {
        return kNone;
    }
    size_t middle = (begin + end) / 2;
    uint32_t node = sorted[middle];
    links.left[node] = Balance(sorted, begin, middle, links);
    links.right[node] = Balance(sorted, middle + 1, end, links);
    return node;
}

// For the root and each storage, gathers the linked entries naming it as parent and sorts them
// with a stable sort, so equal names keep slot order. The balanced tree then hangs from the
// storage's child link. Slot 0 is never a child, and unlinked nodes keep all three links at kNone.
Links TreeLinks(const std::vector<Node>& nodes) {
    Links links{std::vector<uint32_t>(nodes.size(), kNone), std::vector<uint32_t>(nodes.size(), kNone),
                std::vector<uint32_t>(nodes.size(), kNone)};
    for (uint32_t storage = 0; storage < nodes.size(); ++storage) {
        if (nodes[storage].type == EntryType::Stream) {
            continue;
        }
        std::vector<uint32_t> kids;
        for (uint32_t i = 1; i < nodes.size(); ++i) {
            if (nodes[i].parent == storage && nodes[i].linked) {
                kids.push_back(i);
            }
        }
        std::stable_sort(kids.begin(), kids.end(),
                         [&](uint32_t a, uint32_t b) { return NameLess(nodes[a].name, nodes[b].name); });
        links.child[storage] = Balance(kids, 0, kids.size(), links);
    }
    return links;
}

}  // namespace

std::string Bytes(size_t length, uint32_t seed) {
    std::string bytes(length, '\0');
    // A linear congruential generator seeded per call, so each seed gives its own repeatable
    // bytes; each byte is taken from the top of the state.
    uint32_t state = seed * 2654435761u + 1;
    for (char& c : bytes) {
        state = state * 1103515245u + 12345u;
        c = static_cast<char>(state >> 24);
    }
    return bytes;
}

Layout Sample(uint16_t version) {
    Layout layout;
    layout.version = version;
    Node root{u"Root Entry", EntryType::Root, 0, ""};
    root.clsid = {0x20, 0x08, 0x02, 0, 0, 0, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0, 0x46};
    root.modified = 0x01D5F0E1A2B3C4D5;
    layout.nodes.push_back(root);
    layout.nodes.push_back({u"Workbook", EntryType::Stream, 0, Bytes(10000, 1)});
    layout.nodes.push_back({u"Small", EntryType::Stream, 0, Bytes(300, 2)});
    Node store{u"Store", EntryType::Storage, 0, ""};
    store.clsid = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    store.stateBits = 0x12345678;
    store.created = 0x01D0000000000001;
    store.modified = 0x01D0000000000002;
    layout.nodes.push_back(store);
    layout.nodes.push_back({u"Inner", EntryType::Stream, 3, Bytes(5000, 3)});
    layout.nodes.push_back({u"Tiny", EntryType::Stream, 3, Bytes(10, 4)});
    return layout;
}

std::string Build(const Layout& layout) {
    const uint32_t sectorSize = layout.version == 3 ? 512 : 4096;
    const std::vector<Node>& nodes = layout.nodes;
    const uint32_t perSector = sectorSize / 128;
    // 128-byte directory slots fill whole sectors. Version 3 holds 4 per 512-byte sector, so the
    // six sample nodes take 8 slots; version 4 holds 32 per sector.
    const uint64_t slots = CeilDiv(nodes.size() + layout.spareSlots, perSector) * perSector;
    Links links = TreeLinks(nodes);

    std::string mini;
    std::vector<uint32_t> miniFat;
    std::vector<uint32_t> start(nodes.size(), kEnd);
    uint64_t regularSectors = 0;
    for (uint32_t i = 1; i < nodes.size(); ++i) {
        const std::string& data = nodes[i].data;
        if (nodes[i].type != EntryType::Stream || data.empty()) {
            continue;
        }
        // Streams under 4096 bytes go to the mini stream, each starting on a 64-byte boundary. The
        // 300-byte stream takes 5 mini sectors chained in order and ending in kEnd. Empty streams
        // get no sectors and keep kEnd as their start.
        if (data.size() < 4096) {
            start[i] = static_cast<uint32_t>(mini.size() / 64);
            uint32_t count = static_cast<uint32_t>(CeilDiv(data.size(), 64));
            for (uint32_t k = 0; k < count; ++k) {
                miniFat.push_back(k + 1 < count ? start[i] + k + 1 : kEnd);
            }
            mini += data;
            mini.resize(CeilDiv(mini.size(), 64) * 64, '\0');
        } else {
            regularSectors += CeilDiv(data.size(), sectorSize);
        }
    }
    // All these counts are in whole sectors, and data covers everything except the FAT itself.
    const uint64_t directorySectors = slots * 128 / sectorSize;
    const uint64_t miniFatSectors = CeilDiv(miniFat.size() * 4, sectorSize);
    const uint64_t miniStreamSectors = CeilDiv(mini.size(), sectorSize);
    const uint64_t data = directorySectors + miniFatSectors + miniStreamSectors + regularSectors;
    // The FAT must also map its own sectors, so it grows until its entries cover the data plus
    // itself. For the version 3 sample, the data is 2 + 1 + 1 + 20 + 10 = 34 sectors, and one FAT
    // sector of 128 entries covers 35.
    uint64_t fatSectors = 1;
    while (fatSectors * (sectorSize / 4) < data + fatSectors) {
        ++fatSectors;
    }
    // The header lists at most 109 FAT sectors and this builder writes no further list, so larger
    // layouts are refused.
    if (fatSectors > 109) {
        throw std::runtime_error("the test builder makes no DIFAT");
    }
    const uint64_t total = data + fatSectors;
    // The first sector's worth of bytes holds the header, which is why sector n lives at (n + 1) *
    // sectorSize.
    std::string file((total + 1) * sectorSize, '\0');
    auto set16 = [&](size_t at, uint16_t value) { Set16(file, at, value); };
    std::vector<uint32_t> fat(fatSectors * sectorSize / 4, kFree);
    auto put = [&](uint64_t sector, std::string_view bytes) {
        std::copy(bytes.begin(), bytes.end(), file.begin() + static_cast<ptrdiff_t>((sector + 1) * sectorSize));
    };
    uint64_t next = 0;
    // Hands out the next count sectors as one forward chain and returns its first sector, or kEnd
    // when count is zero. The order of the calls below fixes the order: directory, mini FAT, mini
    // stream.
    auto chain = [&](uint64_t count) {
        uint64_t first = next;
        for (uint64_t k = 0; k < count; ++k) {
            fat[first + k] = k + 1 < count ? static_cast<uint32_t>(first + k + 1) : kEnd;
        }
        next += count;
        return static_cast<uint32_t>(count ? first : kEnd);
    };
    // The FAT's own sectors come first, at 0 onward, which matches the header list written below.
    // They get their own marker value instead of a chain.
    for (uint64_t k = 0; k < fatSectors; ++k) {
        fat[next++] = 0xFFFFFFFD;
    }
    const uint32_t directoryStart = chain(directorySectors);
    const uint32_t miniFatStart = chain(miniFatSectors);
    const uint32_t miniStreamStart = chain(miniStreamSectors);
    // Header.
    file.replace(0, 8, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1");
    set16(24, 0x3E);
    set16(26, layout.version);
    set16(28, 0xFFFE);
    set16(30, layout.version == 3 ? 9 : 12);
    set16(32, 6);
    // Version 3 writes zero here, and version 4 writes the directory's sector count.
    Set32(file, 40, layout.version == 3 ? 0 : static_cast<uint32_t>(directorySectors));
    Set32(file, 44, static_cast<uint32_t>(fatSectors));
    Set32(file, 48, directoryStart);
    // The cutoff for the mini stream, the same 4096 used when placing streams above.
    Set32(file, 56, 4096);
    Set32(file, 60, miniFatStart);
    Set32(file, 64, static_cast<uint32_t>(miniFatSectors));
    Set32(file, 68, kEnd);
    for (uint32_t k = 0; k < 109; ++k) {
        // The header's 109 FAT-sector entries: sector k for each FAT sector, and free for the
        // rest.
        Set32(file, 76 + 4 * k, k < fatSectors ? k : kFree);
    }
    // Large streams are placed after the mini stream, in slot order; this works only after the
    // three chain() calls, which also advance next.
    for (uint32_t i = 1; i < nodes.size(); ++i) {
        const std::string& bytes = nodes[i].data;
        if (nodes[i].type != EntryType::Stream || bytes.size() < 4096) {
            continue;
        }
        uint64_t count = CeilDiv(bytes.size(), sectorSize);
        uint64_t first = next;
        next += count;
        // Data sector k sits at first + k, or first + count - 1 - k when running backwards.
        auto at = [&](uint64_t k) { return layout.reverseChains ? first + count - 1 - k : first + k; };
        // With reverseChains, count 3 from first 10 gives the chain 12, 11, 10, and the stream
        // starts at 12.
        for (uint64_t k = 0; k < count; ++k) {
            fat[at(k)] = k + 1 < count ? static_cast<uint32_t>(at(k + 1)) : kEnd;
            put(at(k), std::string_view(bytes).substr(k * sectorSize, sectorSize));
        }
        start[i] = static_cast<uint32_t>(at(0));
    }
    // The mini stream is written in one piece, because its sectors are consecutive in the file.
    if (!mini.empty()) {
        put(miniStreamStart, mini);
    }
    // SectorOffset reads the sector shift from the header, so the header has to be written before
    // these calls.
    for (size_t k = 0; k < miniFat.size(); ++k) {
        Set32(file, SectorOffset(file, miniFatStart) + 4 * k, miniFat[k]);
    }
    // Unused entries in the last mini FAT sector are marked free.
    for (uint64_t k = miniFat.size(); k < miniFatSectors * sectorSize / 4; ++k) {
        Set32(file, SectorOffset(file, miniFatStart) + 4 * k, kFree);
    }

    // Entry k goes to FAT sector k / (sectorSize / 4), used directly as a sector number because
    // the FAT starts at sector 0.
    for (size_t k = 0; k < fat.size(); ++k) {
        Set32(file, SectorOffset(file, static_cast<uint32_t>(k / (sectorSize / 4))) + 4 * (k % (sectorSize / 4)),
              fat[k]);
    }

    // Directory.
    for (uint32_t slot = 0; slot < slots; ++slot) {
        // Every slot, used or spare, first gets its three links set to kNone; spare slots are
        // otherwise left as zeros.
        size_t at = SectorOffset(file, directoryStart) + slot * 128;
        Set32(file, at + 68, kNone);
        Set32(file, at + 72, kNone);
        Set32(file, at + 76, kNone);
        if (slot >= nodes.size()) {
            continue;
        }
        const Node& node = nodes[slot];
        for (size_t k = 0; k < node.name.size(); ++k) {
            set16(at + 2 * k, node.name[k]);
        }
        // The name length in bytes, counting the zero terminator left by the zero-filled file:
        // "Workbook" gives 2 * 8 + 2 = 18.
        set16(at + 64, static_cast<uint16_t>(2 * node.name.size() + 2));
        file[at + 66] = static_cast<char>(node.type);
        file[at + 67] = 1;  // black
        Set32(file, at + 68, links.left[slot]);
        Set32(file, at + 72, links.right[slot]);
        Set32(file, at + 76, links.child[slot]);
        std::copy(node.clsid.begin(), node.clsid.end(), file.begin() + static_cast<ptrdiff_t>(at + 80));
        Set32(file, at + 96, node.stateBits);
        Set64(file, at + 100, node.created);
        Set64(file, at + 108, node.modified);
        bool root = node.type == EntryType::Root;
        // The root's start and size describe the mini stream. Every other entry gives its own
        // start, which stays kEnd for storages and empty streams.
        Set32(file, at + 116, root ? (mini.empty() ? kEnd : miniStreamStart) : start[slot]);
        Set64(file, at + 120, root ? mini.size() : node.data.size());
    }
    return file;
}

uint32_t Get32(const std::string& file, size_t offset) {
    return host::Le32(file, offset);
}
void Set16(std::string& file, size_t offset, uint16_t value) {
    host::PutLe(file, offset, value, 2);
}
void Set32(std::string& file, size_t offset, uint32_t value) {
    host::PutLe32(file, offset, value);
}
void Set64(std::string& file, size_t offset, uint64_t value) {
    host::PutLe64(file, offset, value);
}

uint32_t SectorSize(const std::string& file) {
    // Offset 30 holds the sector shift that Build writes, 9 or 12, giving 512 or 4096.
    return 1u << host::Le16(file, 30);
}

size_t SectorOffset(const std::string& file, uint32_t sector) {
    return (size_t{sector} + 1) * SectorSize(file);
}

size_t FatEntryOffset(const std::string& file, uint32_t sector) {
    uint32_t perSector = SectorSize(file) / 4;
    // Finds the FAT sector through the header's list at offset 76, so it reaches only the first
    // 109 FAT sectors.
    return SectorOffset(file, Get32(file, 76 + 4 * (sector / perSector))) + 4 * (sector % perSector);
}

std::vector<uint32_t> Chain(const std::string& file, uint32_t first) {
    std::vector<uint32_t> chain;
    // Stops at any value from 0xFFFFFFFA up, which includes kEnd and kFree, or after 100000
    // sectors, so a looping chain still ends.
    for (uint32_t sector = first; sector < 0xFFFFFFFA && chain.size() < 100000;
         sector = Get32(file, FatEntryOffset(file, sector))) {
        chain.push_back(sector);
    }
    return chain;
}

size_t SlotOffset(const std::string& file, uint32_t slot) {
    uint32_t perSector = SectorSize(file) / 128;
    std::vector<uint32_t> directory = Chain(file, Get32(file, 48));
    // at() throws std::out_of_range when the slot lies beyond the directory chain.
    return SectorOffset(file, directory.at(slot / perSector)) + 128 * (slot % perSector);
}

size_t MiniFatEntryOffset(const std::string& file, uint32_t miniSector) {
    uint32_t perSector = SectorSize(file) / 4;
    return SectorOffset(file, Chain(file, Get32(file, 60)).at(miniSector / perSector)) + 4 * (miniSector % perSector);
}

uint32_t SlotStart(const std::string& file, uint32_t slot) {
    return Get32(file, SlotOffset(file, slot) + 116);
}

host::cfb::CompoundFile Open(const std::string& file) {
    return host::cfb::CompoundFile(host::cfb::ReadFromMemory(file), file.size());
}

std::string Rewrite(const host::cfb::CompoundFile& file, uint32_t id, std::string_view bytes) {
    std::string out;
    // Write hands over the new file in pieces, which are joined in the order they arrive.
    file.Write(id, bytes, [&](std::string_view piece) { out += piece; });
    return out;
}

uint32_t Find(const host::cfb::CompoundFile& file, const std::string& path) {
    uint32_t parent = 0;
    size_t begin = 0;
    // The <= lets the name after the last slash be looked up. For "Store/Inner", "Store" is found
    // under the root, then "Inner" under it, and the loop ends at begin 12.
    while (begin <= path.size()) {
        size_t slash = std::min(path.find('/', begin), path.size());
        std::string name = path.substr(begin, slash - begin);
        std::optional<uint32_t> found;
        for (uint32_t id = 0; id < file.Entries().size(); ++id) {
            const host::cfb::Entry& entry = file.Entries()[id];
            // Only entries reached through the tree count; when several match, the one in the
            // highest slot wins.
            if (entry.inTree && entry.parent == parent && entry.name == name) {
                found = id;
            }
        }
        if (!found) {
            ADD_FAILURE() << "no entry " << path;
            return 0;
        }
        parent = *found;
        begin = slash + 1;
    }
    return parent;
}

}  // namespace cfb_test
