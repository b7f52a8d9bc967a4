/*
 * Builds BIFF5 and BIFF8 workbook streams byte by byte, wraps them in a compound file, and reads
 * such files back. FromSpec turns a host_contract BookSpec into a RawBook of encoded cell records.
 * BookStream writes the globals and then each sheet, and WriteBook stores the result under Book or
 * Workbook. Sheet positions are absolute offsets in the stream, so the globals are built once to
 * learn their size and again with the real offsets. Records, Streams, WorkbookStream and
 * CheckPositions read a file back, and CheckPositions tests that every stored position lands on
 * the record it names.
 */
#include "host/xls/xls_book_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <sstream>

#include "host/containers/cfb/cfb_builder.h"
#include "host/containers/cfb/compound_file.h"
#include "support/test_files.h"

namespace xls_test {

namespace {

// The number of style XFs written before the cell XFs. The first cell XF, with format 0, therefore
// has index 15, the xf every FromSpec record uses, and xfFormats entries get 16 onward.
constexpr int kStyleXfs = 15;

// Writes the low width bytes of value, least significant first, and drops the higher bytes:
// Le(0x12345, 2) gives 0x45 0x23.
std::string Le(uint64_t value, int width) {
    std::string out;
    for (int i = 0; i < width; ++i) {
        out += static_cast<char>((value >> (8 * i)) & 0xFF);
    }
    return out;
}

std::string U8(uint32_t value) {
    return Le(value, 1);
}

// A string as BIFF8 writes it: count, flag byte 0 (8-bit characters), characters.
std::string Unicode(const std::string& latin1, int countWidth) {
    // Count width is 1 for font and sheet names and 2 for cell and format text. The count is in
    // characters, which here equals bytes because each character is 8-bit.
    return Le(latin1.size(), countWidth) + U8(0) + latin1;
}

// The BIFF5 form of a string: a count and then the bytes, with no flag byte.
std::string ByteString(const std::string& bytes, int countWidth) {
    return Le(bytes.size(), countWidth) + bytes;
}

// The version field is 0x0500 for BIFF5 and 0x0600 for BIFF8, followed by the substream type; the
// BIFF8 body is eight bytes longer. CheckPositions reads this version field from the first record
// to tell the versions apart.
std::string Bof(bool biff5, uint16_t type) {
    if (biff5) {
        return Rec(0x0809, U16(0x0500) + U16(type) + U16(0x0DBB) + U16(0x07CC));
    }
    return Rec(0x0809, U16(0x0600) + U16(type) + U16(0x0DBB) + U16(0x07CC) + U32(0) + U32(0x06));
}

// The same font each time, with the name Arial stored as a byte string in BIFF5 and as an 8-bit
// Unicode string in BIFF8.
std::string Font(bool biff5) {
    std::string body = U16(200) + U16(0) + U16(0x7FFF) + U16(400) + U16(0) + U8(0) + U8(0) + U8(0) + U8(0);
    return Rec(0x0031, body + (biff5 ? ByteString("Arial", 1) : Unicode("Arial", 1)));
}

// Style and cell XFs differ in the third field and, in BIFF8, in one attribute byte; format is the
// number format id the XF refers to.
std::string Xf(bool biff5, int format, bool style) {
    std::string body = U16(0) + U16(format) + U16(style ? 0xFFF5 : 0x0001);
    if (biff5) {
        body += U16(0x20) + U16(0x20C0) + U32(0) + U32(0);
    } else {
        body += U8(0x20) + U8(0) + U8(0) + U8(style ? 0 : 0xF8) + U32(0) + U32(0) + U16(0x20C0);
    }
    return Rec(0x00E0, body);
}

// Fills bodies of at most limit bytes: 8224, or sstSplit when that is non-zero. The first body
// starts with the string count written twice. A string's 3-byte header is never split and starts a
// new body when it does not fit. Its characters can be split, and each body that carries them on
// starts with flag byte 0. With limit 20 and a 16-character string, 8 + 3 = 11, nine characters
// fill the body to 20, and the next body holds the flag and the last seven.
std::string SharedStrings(const RawBook& book) {
    std::vector<std::string> bodies{U32(book.strings.size()) + U32(book.strings.size())};
    size_t limit = book.sstSplit ? book.sstSplit : 8224;
    for (const std::string& text : book.strings) {
        if (bodies.back().size() + 3 > limit) {
            bodies.emplace_back();
        }
        bodies.back() += U16(text.size()) + U8(0);
        size_t at = 0;
        while (at < text.size()) {
            if (bodies.back().size() >= limit) {
                bodies.emplace_back(U8(0));  // the characters go on, after a new flag byte
            }
            size_t take = std::min(text.size() - at, limit - bodies.back().size());
            bodies.back() += text.substr(at, take);
            at += take;
        }
    }
    // The first body goes in a 0x00FC record and each later body in its own 0x003C record.
    std::string out = Rec(0x00FC, bodies[0]);
    for (size_t i = 1; i < bodies.size(); ++i) {
        out += Rec(0x003C, bodies[i]);
    }
    return out;
}

// The size never depends on sheetOffsets, because each sheet record holds a four-byte offset that
// is 0 when missing. BookStream relies on this to measure the globals before the offsets are
// known.
std::string Globals(const RawBook& book, const std::vector<uint32_t>& sheetOffsets) {
    bool biff5 = book.biff5;
    std::string out = Bof(biff5, 0x0005);
    if (book.encrypted) {
        out += Rec(0x002F, U16(0) + U16(0x1234) + U16(0x5678));
    }
    // A code page of 0 in the RawBook means the default for the version.
    out += Rec(0x0042, U16(book.codePage ? book.codePage : (biff5 ? 1252 : 1200)));
    out += Rec(0x003D,
               U16(0) + U16(0) + U16(0x4000) + U16(0x2000) + U16(0x38) + U16(book.active) + U16(0) + U16(1) + U16(600));
    out += Rec(0x0022, U16(book.date1904 ? 1 : 0));
    if (book.recalcEngine) {
        out += Rec(0x01C1, U16(0x01C1) + U16(0) + U32(book.recalcEngine));
    }
    for (int i = 0; i < 5; ++i) {
        out += Font(biff5);
    }
    for (const auto& [id, code] : book.formats) {
        out += Rec(0x041E, U16(id) + (biff5 ? ByteString(code, 1) : Unicode(code, 2)));
    }
    for (int i = 0; i < kStyleXfs; ++i) {
        out += Xf(biff5, 0, true);
    }
    out += Xf(biff5, 0, false);
    for (int format : book.xfFormats) {
        out += Xf(biff5, format, false);
    }
    out += Rec(0x0293, U16(0x8000) + U8(0) + U8(0xFF));
    for (size_t i = 0; i < book.sheets.size(); ++i) {
        const RawSheet& sheet = book.sheets[i];
        // The sheet record holds the sheet's stream offset, its state, a type byte of 2 for a
        // 0x0020 substream and 0 otherwise, and then the name.
        uint8_t type = sheet.substream == 0x0020 ? 2 : 0;
        std::string name = biff5 ? ByteString(sheet.name, 1) : Unicode(sheet.name, 1);
        out += Rec(0x0085, U32(i < sheetOffsets.size() ? sheetOffsets[i] : 0) + U8(sheet.state) + U8(type) + name);
    }
    // BIFF5 cells carry their text inline, so only BIFF8 writes shared strings, and only when
    // there are some.
    if (!biff5 && !book.strings.empty()) {
        out += SharedStrings(book);
    }
    out += Rec(0x000A, "");
    return out;
}

// A sheet substream starting at offset: its rows in blocks of 32 with ROW records and a DBCELL,
// an INDEX pointing at the DBCELLs.
std::string Sheet(const RawSheet& sheet, bool biff5, uint32_t offset) {
    // Any substream that is not a worksheet is written as a bare BOF and end record, and its cells
    // are ignored.
    if (sheet.substream != 0x0010) {
        return Bof(biff5, sheet.substream) + Rec(0x000A, "");
    }
    // cellRows runs alongside cells; records keep their given order within a row.
    std::map<int, std::vector<std::string>> rows;
    for (size_t i = 0; i < sheet.cells.size(); ++i) {
        rows[sheet.cellRows[i]].push_back(sheet.cells[i]);
    }
    // Rows fall into blocks of 32 by row / 32: rows 5, 40 and 41 give block 0 with row 5 and block
    // 1 with rows 40 and 41.
    std::map<int, std::vector<int>> blocks;  // block number: its rows
    for (const auto& [row, cells] : rows) {
        blocks[row / 32].push_back(row);
    }
    int firstRow = rows.empty() ? 0 : rows.begin()->first;
    int endRow = rows.empty() ? 0 : rows.rbegin()->first + 1;
    std::string head = Bof(biff5, 0x0010);
    size_t indexHeader = biff5 ? 12 : 16;
    // The INDEX body is four reserved bytes, the first and end rows, the DEFCOLWIDTH position and
    // four bytes per block. Adding the 4-byte record header gives its size before any DBCELL has a
    // place.
    size_t indexSize = 4 + indexHeader + 4 * blocks.size();
    std::string rest = Rec(0x0055, U16(8));
    // DEFCOLWIDTH is the first record after the INDEX, so its position equals base.
    uint32_t defColWidth = offset + static_cast<uint32_t>(head.size() + indexSize);
    rest += Rec(0x0081, U16(0x04C1 | (sheet.dialog ? 0x10 : 0)));
    std::string dims = biff5 ? U16(firstRow) + U16(endRow) : U32(firstRow) + U32(endRow);
    // Dimensions hold the end row, which is one past the last row, and columns 0 to 256 when there
    // are rows.
    rest += Rec(0x0200, dims + U16(0) + U16(rows.empty() ? 0 : 256) + U16(0));
    std::vector<uint32_t> dbcells;
    uint32_t base = offset + static_cast<uint32_t>(head.size() + indexSize);
    for (const auto& [block, blockRows] : blocks) {
        uint32_t firstRowRecord = base + static_cast<uint32_t>(rest.size());
        for (int row : blockRows) {
            rest += Rec(0x0208, U16(row) + U16(0) + U16(256) + U16(0xFF) + U16(0) + U16(0) + U16(0x0100) + U16(0x0F));
        }
        uint32_t position = firstRowRecord + 20;  // the end of the first ROW record
        std::string offsets;
        for (int row : blockRows) {
            // Each DBCELL entry is the distance to a row's first cell from the previous row's
            // first cell, and the first entry is measured from the end of the first ROW. For rows
            // 40 and 41 with ROWs starting at F, the ROWs end at F+40, so the first entry is 20.
            // If row 40's cells take 14 bytes, the second entry is 14.
            uint32_t firstCell = base + static_cast<uint32_t>(rest.size());
            offsets += U16(firstCell - position);
            position = firstCell;
            for (const std::string& cell : rows[row]) {
                rest += cell;
            }
        }
        uint32_t dbcell = base + static_cast<uint32_t>(rest.size());
        dbcells.push_back(dbcell);
        // The DBCELL starts with its distance back to the first ROW record of its block.
        rest += Rec(0x00D7, U32(dbcell - firstRowRecord) + offsets);
    }
    rest += Rec(0x023E, biff5 ? U16(0x06B6) + U16(0) + U16(0) + U32(0)
                              : U16(0x06B6) + U16(0) + U16(0) + U16(64) + U16(0) + U16(0) + U16(0) + U32(0));
    rest += Rec(0x000A, "");
    // The INDEX is assembled last, once every DBCELL position is known, and placed before rest;
    // its size was already counted in base.
    std::string index = U32(0) + (biff5 ? U16(firstRow) + U16(endRow) : U32(firstRow) + U32(endRow)) + U32(defColWidth);
    for (uint32_t dbcell : dbcells) {
        index += U32(dbcell);
    }
    return head + Rec(0x020B, index) + rest;
}

}  // namespace

std::string U16(uint32_t value) {
    return Le(value, 2);
}
std::string U32(uint32_t value) {
    return Le(value, 4);
}
// Copies the double's bits and writes them least significant byte first, whatever the host's byte
// order.
std::string F64(double value) {
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return Le(bits, 8);
}

// Writes the type, then the body length, then the body, each field two bytes wide. Because Le
// keeps only two bytes of the length, bodies must stay under 65536 bytes.
std::string Rec(uint16_t type, const std::string& body) {
    return U16(type) + U16(body.size()) + body;
}

// Shifts the integer two bits left and sets bit 1, so 5 gives 22 and -1 gives 0xFFFFFFFE. rkOf
// takes only magnitudes under 2^29, so the shift loses no bits of the value.
uint32_t RkInt(int32_t value) {
    return (static_cast<uint32_t>(value) << 2) | 2;
}

std::string NumberRec(int row, int column, int xf, double value) {
    return Rec(0x0203, U16(row) + U16(column) + U16(xf) + F64(value));
}
std::string RkRec(int row, int column, int xf, uint32_t rk) {
    return Rec(0x027E, U16(row) + U16(column) + U16(xf) + U32(rk));
}
// Each pair is an xf and an RK value for consecutive columns starting at firstColumn. The body
// ends with the last column, which is firstColumn plus the count minus one.
std::string MulRkRec(int row, int firstColumn, const std::vector<std::pair<int, uint32_t>>& xfAndRk) {
    std::string body = U16(row) + U16(firstColumn);
    for (const auto& [xf, rk] : xfAndRk) {
        body += U16(xf) + U32(rk);
    }
    return Rec(0x00BD, body + U16(firstColumn + xfAndRk.size() - 1));
}
std::string BlankRec(int row, int column, int xf) {
    return Rec(0x0201, U16(row) + U16(column) + U16(xf));
}
std::string MulBlankRec(int row, int firstColumn, const std::vector<int>& xfs) {
    std::string body = U16(row) + U16(firstColumn);
    for (int xf : xfs) {
        body += U16(xf);
    }
    return Rec(0x00BE, body + U16(firstColumn + xfs.size() - 1));
}
std::string LabelSstRec(int row, int column, int xf, uint32_t item) {
    return Rec(0x00FD, U16(row) + U16(column) + U16(xf) + U32(item));
}
// BIFF5 stores the label as bytes with a two-byte count, and BIFF8 stores it as an 8-bit Unicode
// string.
std::string LabelRec(int row, int column, int xf, const std::string& latin1, bool biff5) {
    return Rec(0x0204, U16(row) + U16(column) + U16(xf) + (biff5 ? ByteString(latin1, 2) : Unicode(latin1, 2)));
}
// value holds either the boolean or the error code, and the last byte says which of the two it is.
std::string BoolErrRec(int row, int column, int xf, uint8_t value, bool error) {
    return Rec(0x0205, U16(row) + U16(column) + U16(xf) + U8(value) + U8(error ? 1 : 0));
}
std::string FormulaRec(int row, int column, int xf, double result, const std::string& tokens, uint16_t flags) {
    return Rec(0x0006,
               U16(row) + U16(column) + U16(xf) + F64(result) + U16(flags) + U32(0) + U16(tokens.size()) + tokens);
}
// Where a double would go, the result field holds six zero bytes and then 0xFFFF; the record
// itself holds no text.
std::string TextFormulaRec(int row, int column, int xf, const std::string& tokens) {
    std::string value = U8(0) + U8(0) + U8(0) + U8(0) + U8(0) + U8(0) + U16(0xFFFF);
    return Rec(0x0006, U16(row) + U16(column) + U16(xf) + value + U16(0) + U32(0) + U16(tokens.size()) + tokens);
}
// Columns take one byte each here, while rows take two.
std::string ArrayRec(int firstRow, int lastRow, int firstColumn, int lastColumn, const std::string& tokens) {
    return Rec(0x0221, U16(firstRow) + U16(lastRow) + U8(firstColumn) + U8(lastColumn) + U16(0) + U32(0) +
                           U16(tokens.size()) + tokens);
}
std::string SharedFormulaRec(int firstRow, int lastRow, int firstColumn, int lastColumn, const std::string& tokens) {
    return Rec(0x04BC, U16(firstRow) + U16(lastRow) + U8(firstColumn) + U8(lastColumn) + U8(0) + U8(1) +
                           U16(tokens.size()) + tokens);
}
std::string ExpTokens(int row, int column) {
    return U8(0x01) + U16(row) + U16(column);
}
std::string StringRec(const std::string& latin1) {
    return Rec(0x0207, Unicode(latin1, 2));
}

// Turns a formula with at most one binary operator into tokens in the order operand, operand,
// operator. An operand starting with a digit becomes an integer token; any other operand is read
// as column letters followed by a row number. B3*2 gives a reference to row 2, column 1
// (zero-based), then the integer 2, then the multiply token. The operator search starts at index
// 1, so the first character is never taken as the operator.
std::string Tokens(const std::string& formula) {
    auto operand = [](const std::string& text) {
        if (!text.empty() && std::isdigit(static_cast<unsigned char>(text[0]))) {
            return U8(0x1E) + U16(std::stoi(text));  // PtgInt
        }
        size_t digits = text.find_first_of("0123456789");
        int column = 0;
        // Letters count in base 26 with A = 1, so AA is 26 + 1 = 27, which is stored as 26.
        for (size_t i = 0; i < digits; ++i) {
            column = column * 26 + (text[i] - 'A' + 1);
        }
        int row = std::stoi(text.substr(digits)) - 1;
        return U8(0x24) + U16(row) + U16((column - 1) | 0xC000);  // PtgRef, relative row and column
    };
    size_t op = formula.find_first_of("+-*/", 1);
    std::string tokens = operand(formula.substr(0, op));
    if (op == std::string::npos) {
        return tokens;
    }
    const std::map<char, uint8_t> ptg = {{'+', 0x03}, {'-', 0x04}, {'*', 0x05}, {'/', 0x06}};
    return tokens + operand(formula.substr(op + 1)) + U8(ptg.at(formula[op]));
}

// Works in two passes. The globals' size does not depend on the offsets, so building them with
// none gives the first sheet's position. Each sheet is then built knowing its own offset, which
// its INDEX and DBCELL positions need, and the globals are built again with the real offsets.
std::string BookStream(const RawBook& book) {
    std::vector<uint32_t> offsets;
    uint32_t at = static_cast<uint32_t>(Globals(book, {}).size());
    std::vector<std::string> sheets;
    for (const RawSheet& sheet : book.sheets) {
        offsets.push_back(at);
        sheets.push_back(Sheet(sheet, book.biff5, at));
        at += static_cast<uint32_t>(sheets.back().size());
    }
    std::string out = Globals(book, offsets);
    for (const std::string& sheet : sheets) {
        out += sheet;
    }
    return out;
}

// Converts a spec with 1-based rows and columns into 0-based records, all using xf 15. The sort is
// stable, so cells at the same position keep their spec order. In BIFF8 each text cell adds its
// own shared string, even when the same text is already there.
RawBook FromSpec(const host_contract::BookSpec& spec, bool biff5) {
    using host_contract::CellSpec;
    RawBook book;
    book.biff5 = biff5;
    book.active = spec.active;
    for (const auto& sheetSpec : spec.sheets) {
        RawSheet sheet;
        sheet.name = sheetSpec.name;
        sheet.state = sheetSpec.hidden ? 1 : 0;
        std::vector<CellSpec> cells = sheetSpec.cells;
        std::stable_sort(cells.begin(), cells.end(), [](const CellSpec& a, const CellSpec& b) {
            return a.row != b.row ? a.row < b.row : a.column < b.column;
        });
        // Only whole numbers under 2^29 in magnitude become RK integers. 3.0 qualifies, while 2.5
        // and 1E9 get NUMBER records.
        auto rkOf = [](const CellSpec& cell) -> std::optional<uint32_t> {
            if (cell.kind == CellSpec::Number && cell.number == std::floor(cell.number) &&
                std::fabs(cell.number) < (1 << 29)) {
                return RkInt(static_cast<int32_t>(cell.number));
            }
            return std::nullopt;
        };
        for (size_t i = 0; i < cells.size(); ++i) {
            const CellSpec& cell = cells[i];
            int row = cell.row - 1;
            int column = cell.column - 1;
            std::string record;
            switch (cell.kind) {
                case CellSpec::Number: {
                    // Whole numbers side by side share a MULRK, as Excel writes them.
                    std::vector<std::pair<int, uint32_t>> run;
                    size_t j = i;
                    // The run grows while the next cell is in the same row, in the very next
                    // column, and can be an RK. With B2 = 1, C2 = 2 and D2 = 3.5, B2 and C2 share
                    // one MULRK and D2 gets its own record. A second cell in the same column ends
                    // the run.
                    while (j < cells.size() && rkOf(cells[j]) && cells[j].row == cell.row &&
                           cells[j].column == cell.column + static_cast<int>(j - i)) {
                        run.emplace_back(15, *rkOf(cells[j]));
                        ++j;
                    }
                    if (run.size() > 1) {
                        record = MulRkRec(row, column, run);
                        // The loop's ++i then carries on at the first cell after the run.
                        i = j - 1;
                    } else if (run.size() == 1) {
                        record = RkRec(row, column, 15, run[0].second);
                    } else {
                        record = NumberRec(row, column, 15, cell.number);
                    }
                    break;
                }
                case CellSpec::Text:
                    if (biff5) {
                        record = LabelRec(row, column, 15, cell.text, true);
                        break;
                    }
                    book.strings.push_back(cell.text);
                    record = LabelSstRec(row, column, 15, static_cast<uint32_t>(book.strings.size() - 1));
                    break;
                case CellSpec::Boolean:
                    record = BoolErrRec(row, column, 15, cell.number != 0 ? 1 : 0, false);
                    break;
                case CellSpec::Formula:
                    record = FormulaRec(row, column, 15, cell.number, Tokens(cell.text));
                    break;
            }
            // cells and cellRows grow together, and Sheet groups the records by row from them.
            sheet.cells.push_back(record);
            sheet.cellRows.push_back(row);
        }
        book.sheets.push_back(sheet);
    }
    return book;
}

// Puts the stream under name. Beside it go a summary stream, a storage with a class id and a
// modification time, and a stream inside that storage; parent 3 is the storage's index in nodes.
std::string Compound(const std::string& stream, const std::string& name) {
    cfb_test::Layout layout;
    layout.version = stream.size() > (4u << 20) ? 4 : 3;  // the builder's FAT lives in the header's 109 sectors
    layout.nodes.push_back({u"Root Entry", host::cfb::EntryType::Root});
    std::u16string wide(name.begin(), name.end());
    layout.nodes.push_back({wide, host::cfb::EntryType::Stream, 0, stream});
    cfb_test::Node summary{u"\x05SummaryInformation", host::cfb::EntryType::Stream, 0, cfb_test::Bytes(300, 7)};
    layout.nodes.push_back(summary);
    cfb_test::Node store{u"_VBA_PROJECT_CUR", host::cfb::EntryType::Storage, 0};
    store.clsid[0] = 0x42;
    store.modified = 0x01D0000012345678;
    layout.nodes.push_back(store);
    layout.nodes.push_back({u"VBA", host::cfb::EntryType::Stream, 3, cfb_test::Bytes(5000, 9)});
    return cfb_test::Build(layout);
}

void WriteBook(const std::string& path, const RawBook& book) {
    testing_support::WriteFile(path, Compound(BookStream(book), book.biff5 ? "Book" : "Workbook"));
}

// Lists every stream in the tree by its storage path joined with /, leaving out the root. The list
// is sorted by path, so two files with the same content compare equal whatever their entry order.
std::vector<std::pair<std::string, std::string>> Streams(const std::string& file) {
    host::cfb::CompoundFile compound = cfb_test::Open(file);
    const auto& entries = compound.Entries();
    std::vector<std::pair<std::string, std::string>> streams;
    for (uint32_t id = 0; id < entries.size(); ++id) {
        if (entries[id].type != host::cfb::EntryType::Stream || !entries[id].inTree) {
            continue;
        }
        std::string path = entries[id].name;
        for (uint32_t parent = entries[id].parent; parent != 0 && parent != host::cfb::kNoEntry;
             parent = entries[parent].parent) {
            path = entries[parent].name + "/" + path;
        }
        streams.emplace_back(path, compound.ReadStream(id));
    }
    std::sort(streams.begin(), streams.end());
    return streams;
}

// Looks for the BIFF8 stream name first and then the BIFF5 name that WriteBook uses, and gives an
// empty string when neither is in the root.
std::string WorkbookStream(const std::string& file) {
    host::cfb::CompoundFile compound = cfb_test::Open(file);
    std::optional<uint32_t> id = compound.FindInRoot("Workbook");
    if (!id) {
        id = compound.FindInRoot("Book");
    }
    return id ? compound.ReadStream(*id) : std::string();
}

// Splits a stream into records, each with its offset from the start of the stream. A record whose
// length runs past the end stops the split, and it and any bytes after it are left out without
// notice.
std::vector<StreamRecord> Records(const std::string& stream) {
    std::vector<StreamRecord> records;
    size_t at = 0;
    while (at + 4 <= stream.size()) {
        uint16_t type = static_cast<uint8_t>(stream[at]) | (static_cast<uint8_t>(stream[at + 1]) << 8);
        uint16_t length = static_cast<uint8_t>(stream[at + 2]) | (static_cast<uint8_t>(stream[at + 3]) << 8);
        if (at + 4 + length > stream.size()) {
            break;
        }
        records.push_back({type, static_cast<uint32_t>(at), stream.substr(at + 4, length)});
        at += 4 + length;
    }
    return records;
}

// Returns a description of every stored position that misses its record, and an empty string when
// all of them hit. Records are indexed by their start offset, and typeAt gives -1 where no record
// starts, so a position inside a record counts as a miss.
std::string CheckPositions(const std::string& stream) {
    std::vector<StreamRecord> records = Records(stream);
    std::map<uint32_t, const StreamRecord*> at;
    for (const auto& record : records) {
        at[record.offset] = &record;
    }
    auto le = [](const std::string& bytes, size_t offset, int width) {
        uint32_t value = 0;
        for (int i = width - 1; i >= 0; --i) {
            value = (value << 8) | static_cast<uint8_t>(bytes.at(offset + i));
        }
        return value;
    };
    auto typeAt = [&](uint64_t offset) -> int { return at.count(offset) ? at[offset]->type : -1; };
    const std::vector<int> cellTypes = {0x0006, 0x00BD, 0x00BE, 0x00D6, 0x00FD, 0x0201, 0x0203, 0x0204, 0x0205, 0x027E};
    // The first record is the globals BOF, and its version field tells BIFF5 from BIFF8, which
    // sets the size of the INDEX header.
    bool biff5 = !records.empty() && le(records[0].body, 0, 2) == 0x0500;
    std::ostringstream problems;
    for (const auto& record : records) {
        if (record.type == 0x0085 && typeAt(le(record.body, 0, 4)) != 0x0809) {
            problems << "BOUNDSHEET at " << record.offset << " points at no BOF; ";
        }
        if (record.type == 0x020B) {
            size_t header = biff5 ? 12 : 16;
            for (size_t field = header; field + 4 <= record.body.size(); field += 4) {
                if (typeAt(le(record.body, field, 4)) != 0x00D7) {
                    problems << "INDEX at " << record.offset << " points at no DBCELL; ";
                }
            }
            // The DEFCOLWIDTH position is the last four bytes of the INDEX header, and a value of
            // 0 is not checked.
            uint32_t defColWidth = le(record.body, header - 4, 4);
            if (defColWidth != 0 && typeAt(defColWidth) != 0x0055) {
                problems << "INDEX at " << record.offset << " points at no DEFCOLWIDTH; ";
            }
        }
        if (record.type == 0x00D7) {
            uint64_t firstRow = record.offset - le(record.body, 0, 4);
            if (typeAt(firstRow) != 0x0208) {
                problems << "DBCELL at " << record.offset << " points at no ROW; ";
                continue;
            }
            std::vector<uint32_t> rowsOfBlock;
            // The block's rows are the ROW records that follow one another from the first, with
            // their row numbers taken in order.
            for (uint64_t row = firstRow; typeAt(row) == 0x0208; row += 4 + at[row]->body.size()) {
                rowsOfBlock.push_back(le(at[row]->body, 0, 2));
            }
            // Follows the offsets as Sheet writes them, starting from the end of the first ROW and
            // adding each entry to the last position. Each position must land on a cell record
            // whose row matches the ROW in the same place in the block.
            uint64_t position = firstRow + 20;
            for (size_t i = 0; 4 + 2 * i + 2 <= record.body.size(); ++i) {
                position += le(record.body, 4 + 2 * i, 2);
                int type = typeAt(position);
                if (std::find(cellTypes.begin(), cellTypes.end(), type) == cellTypes.end()) {
                    problems << "DBCELL at " << record.offset << " row " << i << " points at no cell; ";
                } else if (i < rowsOfBlock.size() && le(at[position]->body, 0, 2) != rowsOfBlock[i]) {
                    problems << "DBCELL at " << record.offset << " row " << i << " points at another row's cell; ";
                }
            }
        }
    }
    return problems.str();
}

}  // namespace xls_test
