// The record types this host reads or writes, by their names in Excel's binary workbook format.
#pragma once

#include <cstdint>

namespace host::xlsb::rt {

// Worksheet: rows and cells.
inline constexpr uint32_t kBeginSheet = 129;  // a worksheet part's first record
inline constexpr uint32_t kRowHdr = 0;
inline constexpr uint32_t kCellBlank = 1;
inline constexpr uint32_t kCellRk = 2;
inline constexpr uint32_t kCellError = 3;
inline constexpr uint32_t kCellBool = 4;
inline constexpr uint32_t kCellReal = 5;
inline constexpr uint32_t kCellSt = 6;
inline constexpr uint32_t kCellIsst = 7;
inline constexpr uint32_t kFmlaString = 8;
inline constexpr uint32_t kFmlaNum = 9;
inline constexpr uint32_t kFmlaBool = 10;
inline constexpr uint32_t kFmlaError = 11;
// The short forms of the cell records, without a column: the one after the previous cell's.
inline constexpr uint32_t kShortBlank = 12;
inline constexpr uint32_t kShortRk = 13;
inline constexpr uint32_t kShortError = 14;
inline constexpr uint32_t kShortBool = 15;
inline constexpr uint32_t kShortReal = 16;
inline constexpr uint32_t kShortSt = 17;
inline constexpr uint32_t kShortIsst = 18;
inline constexpr uint32_t kCellRString = 62;
inline constexpr uint32_t kCellMeta = 49;   // precedes the cell it describes
inline constexpr uint32_t kValueMeta = 50;  // likewise
inline constexpr uint32_t kColInfo = 60;
inline constexpr uint32_t kBeginSheetData = 145;
inline constexpr uint32_t kEndSheetData = 146;
inline constexpr uint32_t kWsFmtInfo = 485;
inline constexpr uint32_t kArrFmla = 426;  // follows the first cell of an array formula
inline constexpr uint32_t kShrFmla = 427;  // follows the first cell of a shared formula
inline constexpr uint32_t kTable = 428;    // follows the first cell of a data table

// Workbook.
inline constexpr uint32_t kWbProp = 153;
inline constexpr uint32_t kBookView = 158;
inline constexpr uint32_t kBundleSh = 156;
inline constexpr uint32_t kCalcProp = 157;

// Styles and shared strings.
inline constexpr uint32_t kFmt = 44;
inline constexpr uint32_t kXf = 47;
inline constexpr uint32_t kBeginCellXfs = 617;
inline constexpr uint32_t kEndCellXfs = 618;
inline constexpr uint32_t kSstItem = 19;

}  // namespace host::xlsb::rt
