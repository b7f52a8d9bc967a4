// Small .xls files for tests: BIFF8 (or BIFF5) workbook streams written record by record, with
// the row blocks Excel writes (ROW records, DBCELL, INDEX), wrapped into a compound file beside
// a summary stream and a storage that a save must keep. Also the checks that read a stream's
// records back: the cell records of a sheet, and whether INDEX and DBCELL point where they must.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/host_contract.h"
#include "support/test_files.h"

namespace xls_test {

// A record: type and body.
std::string Rec(uint16_t type, const std::string& body);
std::string U16(uint32_t value);
std::string U32(uint32_t value);
std::string F64(double value);

// Cell records; rows and columns 0-based.
std::string NumberRec(int row, int column, int xf, double value);
std::string RkRec(int row, int column, int xf, uint32_t rk);
std::string MulRkRec(int row, int firstColumn, const std::vector<std::pair<int, uint32_t>>& xfAndRk);
std::string BlankRec(int row, int column, int xf);
std::string MulBlankRec(int row, int firstColumn, const std::vector<int>& xfs);
std::string LabelSstRec(int row, int column, int xf, uint32_t item);
std::string LabelRec(int row, int column, int xf, const std::string& latin1, bool biff5 = false);
std::string BoolErrRec(int row, int column, int xf, uint8_t value, bool error);
// A FORMULA with a number result and its parsed tokens.
std::string FormulaRec(int row, int column, int xf, double result, const std::string& tokens, uint16_t flags = 0);
// A FORMULA whose result is a text, which a STRING record after it holds.
std::string TextFormulaRec(int row, int column, int xf, const std::string& tokens);
std::string StringRec(const std::string& latin1);
// The tokens of a formula "B3*2" or "A1+B1": a cell or integer, an operator, a cell or integer.
std::string Tokens(const std::string& formula);
// RK values.
uint32_t RkInt(int32_t value);
// The records that follow a formula: ARRAY and SHRFMLA over a block (0-based, inclusive).
std::string ArrayRec(int firstRow, int lastRow, int firstColumn, int lastColumn, const std::string& tokens);
std::string SharedFormulaRec(int firstRow, int lastRow, int firstColumn, int lastColumn, const std::string& tokens);
// The tokens of a formula that is part of an array or shared formula whose first cell is this.
std::string ExpTokens(int row, int column);

struct RawSheet {
    std::string name;
    std::vector<std::string> cells{};  // cell records of the sheet, each whole (FORMULA with its followers)
    std::vector<int> cellRows{};       // the 0-based row of each entry of cells
    uint8_t state = 0;                 // 0 visible, 1 hidden, 2 very hidden
    uint16_t substream = 0x0010;       // BOF type: 0x0010 worksheet, 0x0020 chart
    bool dialog = false;
};

struct RawBook {
    std::vector<RawSheet> sheets;
    std::vector<std::string> strings;                  // shared strings (BIFF8), Latin-1
    std::vector<std::pair<int, std::string>> formats;  // FORMAT records: id, code
    std::vector<int> xfFormats;                        // format id of cell formats 15, 16, ...
    bool date1904 = false;
    size_t active = 0;
    bool biff5 = false;
    uint16_t codePage = 0;      // 0: 1200 for BIFF8, 1252 for BIFF5
    size_t sstSplit = 0;        // when set, the SST's bytes are cut into CONTINUE records of this size
    bool encrypted = false;     // a FILEPASS record after the BOF
    uint32_t recalcEngine = 0;  // when set, a RECALCID record naming this engine
};

// The workbook stream.
std::string BookStream(const RawBook& book);
// BIFF5 has no shared strings: its text cells are LABEL records.
RawBook FromSpec(const host_contract::BookSpec& spec, bool biff5 = false);

// A compound file holding the stream ("Workbook", or "Book" for BIFF5) beside the others.
std::string Compound(const std::string& stream, const std::string& name = "Workbook");
void WriteBook(const std::string& path, const RawBook& book);

// The streams of a compound file by path ("Workbook", "Store/Inner"), read with the library.
std::vector<std::pair<std::string, std::string>> Streams(const std::string& file);
std::string WorkbookStream(const std::string& file);

struct StreamRecord {
    uint16_t type;
    uint32_t offset;
    std::string body;
};
std::vector<StreamRecord> Records(const std::string& stream);
// Empty when every INDEX points at DBCELL records, each DBCELL at the first ROW record of its
// block and at the first cell record of each row, and every BOUNDSHEET at a BOF; else what is
// wrong.
std::string CheckPositions(const std::string& stream);

}  // namespace xls_test
