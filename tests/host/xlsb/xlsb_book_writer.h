// Small .xlsb files for tests: the package parts written record by record, and the records of
// cells and rows as the application writes them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/host_contract.h"
#include "support/test_files.h"

namespace xlsb_test {

// A record: its header and payload.
std::string Rec(uint32_t type, const std::string& payload = {});
// A row header (1-based row) with one span of columns.
std::string Row(int32_t row, uint32_t firstColumn = 1, uint32_t lastColumn = 1);
// Cell records (1-based column).
std::string RkCell(int32_t column, uint32_t rk, uint32_t style = 0);
std::string RealCell(int32_t column, double value, uint32_t style = 0);
std::string IsstCell(int32_t column, uint32_t item, uint32_t style = 0);
std::string StCell(int32_t column, const std::string& text, uint32_t style = 0);
std::string BoolCell(int32_t column, bool value, uint32_t style = 0);
std::string ErrorCell(int32_t column, uint8_t code, uint32_t style = 0);
std::string BlankCell(int32_t column, uint32_t style = 0);
// A formula cell holding a number, whose formula is rgce (by default the constant 1).
std::string FormulaNumCell(int32_t column, double cached, const std::string& rgce = std::string("\x1E\x01\x00", 3),
                           uint32_t style = 0);
// The record after the first cell of a shared formula (shared true) or an array formula, covering
// the 1-based block.
std::string FormulaBlock(bool shared, host::Rect block);
// The formula of a cell inside a shared formula or array formula whose first cell is in row.
std::string PtgExp(int32_t row);

struct RawSheet {
    std::string name;
    std::string cells;   // the rows and cells, as records
    uint32_t state = 0;  // 0 visible, 1 hidden, 2 very hidden
    std::string before;  // records between the sheet's start and its cell table (column formats)
};

struct RawBook {
    std::vector<RawSheet> sheets;
    std::vector<std::string> sharedStrings;
    std::vector<std::pair<int, std::string>> numFmts;  // custom codes by id
    std::vector<int> xfNumFmts = {0};                  // the format id of each cell format
    bool date1904 = false;
    size_t active = 0;
    bool calcProp = true;
    bool binaryIndex = true;  // each sheet has an index part, as the application writes
    bool calcChain = false;
};

testing_support::Parts BookParts(const RawBook& book);
RawBook FromSpec(const host_contract::BookSpec& spec);

}  // namespace xlsb_test
