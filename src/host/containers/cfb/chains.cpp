/*
 * Follows sector chains through an allocation table and gathers byte extents of the file. A
 * ChainWalker is built per table, and all its walks share one array of walk numbers: each Take or
 * ToEnd raises the walk number, so a sector already stamped with the current number means a loop,
 * and no earlier walk has to be cleared. Take demands an exact count of sectors, while ToEnd
 * follows the chain to its end marker.
 */
#include "host/containers/cfb/chains.h"

#include <stdexcept>

#include "host/containers/cfb/header.h"
#include "host/files/damage.h"

namespace host::cfb {

void AddExtent(Extents& extents, uint64_t offset, uint64_t length) {
    // Empty runs are dropped; a run starting where the last one ends extends it, so {0, 512}
    // followed by (512, 512) becomes {0, 1024}.
    if (length == 0) {
        return;
    }
    if (!extents.empty() && extents.back().offset + extents.back().length == offset) {
        extents.back().length += length;
        return;
    }
    extents.push_back({offset, length});
}

uint64_t TotalLength(const Extents& extents) {
    uint64_t total = 0;
    for (const Extent& extent : extents) {
        total += extent.length;
    }
    return total;
}

ChainWalker::ChainWalker(std::span<const uint32_t> table, uint32_t sectors, std::string tableName)
    : m_table(table),
      m_sectors(std::min<uint64_t>(sectors, table.size())),
      m_tableName(std::move(tableName)),
      m_visitedBy(m_sectors, 0) {}

void ChainWalker::Visit(uint32_t sector, const std::string& what) {
    if (sector >= m_sectors) {
        throw Damage(what + " runs past the end of the file");
    }
    if (m_visitedBy[sector] == m_walk) {
        throw Damage("the " + m_tableName + " loops in " + what);
    }
    m_visitedBy[sector] = m_walk;
}

std::vector<uint32_t> ChainWalker::Take(uint32_t first, uint64_t count, const std::string& what) {
    // A logic error rather than Damage, because checking count belongs to the caller; reserve
    // below relies on the count being bounded.
    if (count > m_sectors) {
        throw std::logic_error("compound file: chain length not checked against the file");
    }
    ++m_walk;
    std::vector<uint32_t> chain;
    chain.reserve(static_cast<size_t>(count));
    uint32_t sector = first;
    for (uint64_t i = 0; i < count; ++i) {
        if (sector == kEndOfChain) {
            throw Damage(what + " ends before its recorded size");
        }
        // Any marker above the regular range other than end-of-chain breaks the chain here.
        if (sector > kMaxRegularSector) {
            throw Damage("the " + m_tableName + " breaks off " + what);
        }
        Visit(sector, what);
        chain.push_back(sector);
        sector = m_table[sector];
    }
    return chain;
}

std::vector<uint32_t> ChainWalker::ToEnd(uint32_t first, const std::string& what) {
    ++m_walk;
    std::vector<uint32_t> chain;
    uint32_t sector = first;
    while (sector != kEndOfChain) {
        if (sector > kMaxRegularSector) {
            // A chain that starts on "free" is an empty one; in the middle it is broken.
            if (sector == kFreeSector && chain.empty()) {
                break;
            }
            throw Damage("the " + m_tableName + " breaks off " + what);
        }
        Visit(sector, what);
        chain.push_back(sector);
        sector = m_table[sector];
    }
    return chain;
}

}  // namespace host::cfb
