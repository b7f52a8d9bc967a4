// The cell records that a converted cell is written as: an RK record where the number fits one
// exactly (bit for bit), else a NUMBER record; and a MULRK or MULBLANK holding changed cells.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/binary/rk_number.h"
#include "host/xls/records.h"

namespace host::xls {

// A number cell at a 0-based row and column, with its cell format: an RK record of kRkLength
// bytes where ExactRk(value) has one, else a NUMBER record of kNumberLength bytes.
inline constexpr uint32_t kRkLength = 14;
inline constexpr uint32_t kNumberLength = 18;
void AppendNumberCell(std::string& out, uint16_t row, uint16_t column, uint16_t xf, double value);
// The same written at at, which has room for it, where ExactRk(value) is known.
void WriteNumberCell(char* at, uint16_t row, uint16_t column, uint16_t xf, double value, std::optional<uint32_t> rk);

// A MULRK or MULBLANK record (its body) written again, appended to out, with the cells of the
// given columns (in order) holding numbers: a number an RK holds exactly stays in the MULRK, any
// other splits it, its runs of other cells keeping their bytes (a run of one cell becomes an RK or
// BLANK record).
struct NewNumber {
    uint16_t column;
    double value;
    std::optional<uint32_t> rk;  // ExactRk(value)
};
void SplitMultiple(uint16_t type, std::string_view body, const std::vector<NewNumber>& changed, std::string& out);

}  // namespace host::xls
