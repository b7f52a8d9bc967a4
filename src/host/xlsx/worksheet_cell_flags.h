// The flags a worksheet part keeps for each cell, shared by its reader, its cell table and its
// writer.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace host::xlsx {

// What WorksheetPart records of a cell in CellEntry::flags.
enum Flag : uint16_t {
    kFormula = 1 << 0,         // holds an f element
    kInBlock = 1 << 1,         // inside an array formula or data table of several cells, not its master
    kBlockMaster = 1 << 2,     // the master of such a block
    kSharedMaster = 1 << 3,    // holds the text of a shared formula
    kSharedFollower = 1 << 4,  // uses a shared formula
    kHasR = 1 << 5,            // written with an r attribute
    kHasS = 1 << 6,            // written with an s attribute
    kExtras = 1 << 7,          // has an entry in m_extras
    kChanged = 1 << 8,         // holds a new number
    kRewritten = 1 << 9,       // has new markup in m_rewritten
    kAdded = 1 << 10,          // not in the parsed XML
};

constexpr uint16_t kKeptOnChange = kHasR | kHasS | kExtras | kAdded;

// "prefix:local", or "local" without a prefix.
inline std::string Qualified(std::string_view prefix, std::string_view local) {
    return prefix.empty() ? std::string(local) : std::string(prefix) + ":" + std::string(local);
}

}  // namespace host::xlsx
