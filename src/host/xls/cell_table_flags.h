// What a sheet's cell table records of a cell in XlsCell::flags, and the order of its cells;
// shared by the table's reading, cells and writing.
#pragma once

#include <cstdint>

namespace host::xls {

enum CellFlags : uint8_t {
    kFormula = 0x01,
    kInBlock = 0x02,       // a cell of an array formula or data table other than its first
    kBlockMaster = 0x04,   // the first cell of an array formula or data table of several cells
    kSharedMaster = 0x08,  // the formula that a shared formula's cells refer to
    kMultiple = 0x10,      // held by a MULRK or MULBLANK record with other cells
    kChanged = 0x20,
    kAdded = 0x40,
    kFitsRk = 0x80,  // a changed cell's number is written as an RK
};

// Cells in sheet order: by row, then column.
inline uint64_t CellKey(uint64_t row, uint64_t column) {
    return (row << 16) | column;
}

}  // namespace host::xls
