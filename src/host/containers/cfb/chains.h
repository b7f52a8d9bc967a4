// Chains of sectors through an allocation table (the FAT, or the mini FAT for the mini stream),
// followed with every step checked, and the byte extents of the file they come to.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace host::cfb {

// A run of bytes of the file.
struct Extent {
    uint64_t offset = 0;
    uint64_t length = 0;
};
using Extents = std::vector<Extent>;

// Appends a run, joined to the last one when it follows on directly (so that consecutive sectors
// are read in one go).
void AddExtent(Extents& extents, uint64_t offset, uint64_t length);
uint64_t TotalLength(const Extents& extents);

class ChainWalker {
public:
    // table: the allocation table; sectors: how many sectors exist (at most the table's length):
    // a chain that names one past them points outside the file. tableName names the table in
    // reasons ("allocation table").
    ChainWalker(std::span<const uint32_t> table, uint32_t sectors, std::string tableName);

    uint32_t Sectors() const { return m_sectors; }
    // Exactly count sectors of the chain from first; Damage when it loops, points outside, or
    // ends or breaks off before them. what names the chain in reasons ("a stream").
    // The caller checks count against Sectors() first, so nothing is allocated for an absurd one.
    std::vector<uint32_t> Take(uint32_t first, uint64_t count, const std::string& what);
    // The chain from first to its end marker (none when first is a marker itself).
    std::vector<uint32_t> ToEnd(uint32_t first, const std::string& what);

private:
    // Marks sector as part of the chain being walked; Damage when it is already.
    void Visit(uint32_t sector, const std::string& what);

    std::span<const uint32_t> m_table;
    uint32_t m_sectors;
    std::string m_tableName;
    // Which walk last visited each sector: a loop shows as a sector met twice in one walk, and
    // no walk has to clear a visited set of the whole file.
    std::vector<uint32_t> m_visitedBy;
    uint32_t m_walk = 0;
};

}  // namespace host::cfb
