/*
 * Builds XLSB package parts as raw bytes for tests. Each record helper wraps a payload with a
 * header through Rec, and the cell helpers share the eight-byte head made by CellHead. BookParts
 * assembles content types, relationships, workbook, sheet, style and shared-string parts from a
 * RawBook, and FromSpec turns a host_contract book description into such a RawBook, so a test can
 * go from spec to RawBook to zip. Rows and columns are taken 1-based and written 0-based. Part
 * names, relationship ids and sheet numbers all come from the same sheet index, so they must
 * change together.
 */
#include "host/xlsb/xlsb_book_writer.h"

#include <cmath>

#include "host/xlsb/records.h"
#include "support/test_files.h"

namespace xlsb_test {

namespace {

using host::xlsb::AppendF64;
using host::xlsb::AppendU16;
using host::xlsb::AppendU32;
using host::xlsb::AppendWideString;

// Base of the relationship types; each use appends a suffix such as /worksheet, /styles or
// /calcChain.
const char kRel[] = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
const char kIndexRel[] = "http://schemas.microsoft.com/office/2006/relationships/xlBinaryIndex";

// The column is written 0-based. The style is split into its low 16 bits as a u16 and its next 8
// bits as one byte, then a zero byte follows, so style bits above 23 are dropped. For example,
// column 3 with style 0x10005 gives 02 00 00 00 05 00 01 00.
std::string CellHead(int32_t column, uint32_t style) {
    std::string payload;
    AppendU32(payload, static_cast<uint32_t>(column - 1));
    AppendU16(payload, static_cast<uint16_t>(style & 0xFFFF));
    payload += static_cast<char>(style >> 16);
    payload += '\0';
    return payload;
}

// Only prepends the XML declaration; the body is not checked.
std::string Xml(const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n" + body;
}

}  // namespace

// The payload size is cast to 32 bits and handed to AppendRecordHeader, so the header always
// states exactly the bytes appended after it.
std::string Rec(uint32_t type, const std::string& payload) {
    std::string out;
    host::xlsb::AppendRecordHeader(out, type, static_cast<uint32_t>(payload.size()));
    return out + payload;
}

// The row goes out 0-based, then fixed values, then the 0-based column span; FromSpec passes the
// same column for both ends.
std::string Row(int32_t row, uint32_t firstColumn, uint32_t lastColumn) {
    std::string payload;
    AppendU32(payload, static_cast<uint32_t>(row - 1));
    AppendU32(payload, 0);
    AppendU16(payload, 300);
    payload.append(3, '\0');
    AppendU32(payload, 1);
    AppendU32(payload, firstColumn - 1);
    AppendU32(payload, lastColumn - 1);
    return Rec(0, payload);
}

// The rk word is written as given, so callers encode a whole number n themselves as (n << 2) | 2;
// for example, 5 becomes 22.
std::string RkCell(int32_t column, uint32_t rk, uint32_t style) {
    std::string payload = CellHead(column, style);
    AppendU32(payload, rk);
    return Rec(2, payload);
}

std::string RealCell(int32_t column, double value, uint32_t style) {
    std::string payload = CellHead(column, style);
    AppendF64(payload, value);
    return Rec(5, payload);
}

// The item is an index into the shared strings part and is not checked against its length.
std::string IsstCell(int32_t column, uint32_t item, uint32_t style) {
    std::string payload = CellHead(column, style);
    AppendU32(payload, item);
    return Rec(7, payload);
}

std::string StCell(int32_t column, const std::string& text, uint32_t style) {
    std::string payload = CellHead(column, style);
    AppendWideString(payload, text);
    return Rec(6, payload);
}

std::string BoolCell(int32_t column, bool value, uint32_t style) {
    return Rec(4, CellHead(column, style) + std::string(1, value ? '\1' : '\0'));
}

std::string ErrorCell(int32_t column, uint8_t code, uint32_t style) {
    return Rec(3, CellHead(column, style) + std::string(1, static_cast<char>(code)));
}

std::string BlankCell(int32_t column, uint32_t style) {
    return Rec(1, CellHead(column, style));
}

// The payload is the cell head, the cached double, a zero u16, the rgce length, the rgce bytes and
// a trailing zero u32, under record type 9.
std::string FormulaNumCell(int32_t column, double cached, const std::string& rgce, uint32_t style) {
    std::string payload = CellHead(column, style);
    AppendF64(payload, cached);
    AppendU16(payload, 0);
    AppendU32(payload, static_cast<uint32_t>(rgce.size()));
    payload += rgce;
    AppendU32(payload, 0);
    return Rec(9, payload);
}

// The Rect is written in the order firstRow, lastRow, firstColumn, lastColumn, all 0-based. An
// array block (426) gets one extra zero byte before the formula and a shared block (427) none;
// both carry the same fixed three-byte formula.
std::string FormulaBlock(bool shared, host::Rect block) {
    std::string payload;
    AppendU32(payload, static_cast<uint32_t>(block.firstRow - 1));
    AppendU32(payload, static_cast<uint32_t>(block.lastRow - 1));
    AppendU32(payload, static_cast<uint32_t>(block.firstColumn - 1));
    AppendU32(payload, static_cast<uint32_t>(block.lastColumn - 1));
    payload += shared ? std::string() : std::string(1, '\0');
    std::string formula("\x1E\x02\x00", 3);
    AppendU32(payload, static_cast<uint32_t>(formula.size()));
    payload += formula;
    AppendU32(payload, 0);
    return Rec(shared ? 427 : 426, payload);
}

// Gives one byte 1 followed by the anchor row, 0-based; a FormulaNumCell holding this rgce refers
// to the block anchored at that row.
std::string PtgExp(int32_t row) {
    std::string rgce(1, '\x01');
    AppendU32(rgce, static_cast<uint32_t>(row - 1));
    return rgce;
}

testing_support::Parts BookParts(const RawBook& book) {
    testing_support::Parts parts;
    std::string types =
        "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
        "<Default Extension=\"bin\" ContentType=\"application/vnd.ms-excel.sheet.binary.macroEnabled.main\"/>"
        "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
        "<Default Extension=\"xml\" ContentType=\"application/xml\"/>";
    // Sheet index i becomes number i+1 in the content-type override, the workbook entry, the rId
    // of its relationship and the part name; all four must agree or the sheet cannot be found.
    for (size_t i = 0; i < book.sheets.size(); ++i) {
        std::string n = std::to_string(i + 1);
        types += "<Override PartName=\"/xl/worksheets/sheet" + n +
                 ".bin\" ContentType=\"application/vnd.ms-excel.worksheet\"/>";
        if (book.binaryIndex) {
            types += "<Override PartName=\"/xl/worksheets/binaryIndex" + n +
                     ".bin\" ContentType=\"application/vnd.ms-excel.binIndexWs\"/>";
        }
    }
    types +=
        "<Override PartName=\"/xl/styles.bin\" ContentType=\"application/vnd.ms-excel.styles\"/>"
        "<Override PartName=\"/xl/sharedStrings.bin\" ContentType=\"application/vnd.ms-excel.sharedStrings\"/>";
    if (book.calcChain) {
        types += "<Override PartName=\"/xl/calcChain.bin\" ContentType=\"application/vnd.ms-excel.calcChain\"/>";
    }
    parts.emplace_back("[Content_Types].xml", Xml(types + "</Types>"));
    parts.emplace_back("_rels/.rels",
                       Xml("<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                           "<Relationship Id=\"rId1\" Type=\"" +
                           std::string(kRel) + "/officeDocument\" Target=\"xl/workbook.bin\"/></Relationships>"));

    // Workbook records follow in a fixed order: begin, properties, view block, sheet entries,
    // optional calc properties, end.
    std::string workbook = Rec(131);
    std::string properties;
    // Picks one of two fixed flag words according to date1904.
    AppendU32(properties, book.date1904 ? 0x00010021 : 0x00010020);
    AppendU32(properties, 0);
    AppendWideString(properties, "");
    workbook += Rec(153, properties);
    // The active sheet index is written after 24 zero bytes, followed by one fixed byte.
    std::string view(24, '\0');
    AppendU32(view, static_cast<uint32_t>(book.active));
    view += '\x78';
    workbook += Rec(135) + Rec(158, view) + Rec(136) + Rec(143);
    std::string rels = "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
    for (size_t i = 0; i < book.sheets.size(); ++i) {
        const RawSheet& sheet = book.sheets[i];
        std::string n = std::to_string(i + 1);
        std::string entry;
        // The state is 1 for sheets FromSpec marks hidden; the id i+1 and the string rIdN tie this
        // entry to its relationship below.
        AppendU32(entry, sheet.state);
        AppendU32(entry, static_cast<uint32_t>(i + 1));
        AppendWideString(entry, "rId" + n);
        AppendWideString(entry, sheet.name);
        workbook += Rec(156, entry);
        rels += "<Relationship Id=\"rId" + n + "\" Type=\"" + kRel + "/worksheet\" Target=\"worksheets/sheet" + n +
                ".bin\"/>";
        std::string dimension(16, '\0');
        // Each sheet part puts sheet.before ahead of the cell block and sheet.cells between
        // records 145 and 146, after an all-zero dimension record.
        parts.emplace_back("xl/worksheets/sheet" + n + ".bin", Rec(129) + Rec(148, dimension) + sheet.before +
                                                                   Rec(145) + sheet.cells + Rec(146) + Rec(130));
        if (book.binaryIndex) {
            parts.emplace_back(
                "xl/worksheets/_rels/sheet" + n + ".bin.rels",
                Xml("<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                    "<Relationship Id=\"rId1\" Type=\"" +
                    std::string(kIndexRel) + "\" Target=\"binaryIndex" + n + ".bin\"/></Relationships>"));
            parts.emplace_back("xl/worksheets/binaryIndex" + n + ".bin", Rec(42, std::string(8, '\0')));
        }
    }
    workbook += Rec(144);
    if (book.calcProp) {
        std::string calc;
        AppendU32(calc, 191029);
        AppendU32(calc, 1);
        AppendU32(calc, 100);
        AppendF64(calc, 0.001);
        AppendU32(calc, 2);
        AppendU16(calc, 0x6A);
        workbook += Rec(157, calc);
    }
    workbook += Rec(132);
    parts.emplace_back("xl/workbook.bin", workbook);
    rels += "<Relationship Id=\"rIdS\" Type=\"" + std::string(kRel) + "/styles\" Target=\"styles.bin\"/>";
    rels += "<Relationship Id=\"rIdT\" Type=\"" + std::string(kRel) + "/sharedStrings\" Target=\"sharedStrings.bin\"/>";
    if (book.calcChain) {
        rels += "<Relationship Id=\"rIdC\" Type=\"" + std::string(kRel) + "/calcChain\" Target=\"calcChain.bin\"/>";
        parts.emplace_back("xl/calcChain.bin", Rec(107, std::string(12, '\0')));
    }
    parts.emplace_back("xl/_rels/workbook.bin.rels", Xml(rels + "</Relationships>"));

    // Number formats come first, one record 44 per id and code pair.
    std::string styles = Rec(278) + Rec(615, std::string(4, '\0'));
    for (const auto& [id, code] : book.numFmts) {
        std::string format;
        AppendU16(format, static_cast<uint16_t>(id));
        AppendWideString(format, code);
        styles += Rec(44, format);
    }
    styles += Rec(616) + Rec(626) + Rec(47, std::string(16, '\0')) + Rec(627);
    std::string count;
    AppendU32(count, static_cast<uint32_t>(book.xfNumFmts.size()));
    // The count is taken from xfNumFmts.size() and written before the xf records, so it always
    // equals the number of record 47 entries that follow.
    styles += Rec(617, count);
    for (int id : book.xfNumFmts) {
        std::string xf;
        AppendU16(xf, 0);
        AppendU16(xf, static_cast<uint16_t>(id));
        // Each xf is padded to 16 bytes, with its number format id at byte offset 2.
        xf.resize(16, '\0');
        styles += Rec(47, xf);
    }
    parts.emplace_back("xl/styles.bin", styles + Rec(618) + Rec(279));

    std::string strings;
    // The same count is written twice, so an empty list gives two zero words.
    AppendU32(strings, static_cast<uint32_t>(book.sharedStrings.size()));
    AppendU32(strings, static_cast<uint32_t>(book.sharedStrings.size()));
    strings = Rec(159, strings);
    for (const std::string& text : book.sharedStrings) {
        // Each item is a zero byte followed by the text.
        std::string item(1, '\0');
        AppendWideString(item, text);
        strings += Rec(19, item);
    }
    parts.emplace_back("xl/sharedStrings.bin", strings + Rec(160));
    return parts;
}

// Works on a copy of each sheet's cells, so the spec is left unchanged. Text cells also fill
// book.sharedStrings as they are met, in sorted cell order.
RawBook FromSpec(const host_contract::BookSpec& spec) {
    RawBook book;
    book.active = spec.active;
    for (const auto& sheetSpec : spec.sheets) {
        RawSheet sheet{sheetSpec.name, {}, sheetSpec.hidden ? 1u : 0u, {}};
        std::vector<host_contract::CellSpec> cells = sheetSpec.cells;
        // The copy is ordered by row, then column. A Row record is emitted only on the first cell
        // of each row, spanning just that cell's column.
        std::sort(cells.begin(), cells.end(),
                  [](const auto& a, const auto& b) { return a.row != b.row ? a.row < b.row : a.column < b.column; });
        for (size_t i = 0; i < cells.size(); ++i) {
            const auto& cell = cells[i];
            if (i == 0 || cells[i - 1].row != cell.row) {
                sheet.cells += Row(cell.row, static_cast<uint32_t>(cell.column), static_cast<uint32_t>(cell.column));
            }
            switch (cell.kind) {
                case host_contract::CellSpec::Number: {
                    double whole = std::trunc(cell.number);
                    // RK is used only for whole numbers with magnitude below 2^29, because
                    // shifting such a value left by two still fits in 32 bits without losing its
                    // sign. For example, 3.0 becomes RkCell(column, 14), while 3.5 or 2^29 goes to
                    // RealCell.
                    if (whole == cell.number && std::fabs(whole) < (1 << 29)) {
                        sheet.cells +=
                            RkCell(cell.column, (static_cast<uint32_t>(static_cast<int32_t>(whole)) << 2) | 2);
                    } else {
                        sheet.cells += RealCell(cell.column, cell.number);
                    }
                    break;
                }
                case host_contract::CellSpec::Text:
                    // Every text cell appends its own shared string, duplicates included, and
                    // points at the index just added.
                    book.sharedStrings.push_back(cell.text);
                    sheet.cells += IsstCell(cell.column, static_cast<uint32_t>(book.sharedStrings.size() - 1));
                    break;
                case host_contract::CellSpec::Boolean:
                    // Any nonzero number becomes true.
                    sheet.cells += BoolCell(cell.column, cell.number != 0);
                    break;
                case host_contract::CellSpec::Formula:
                    // Only the cached value comes from the spec; the formula bytes are
                    // FormulaNumCell's default rgce.
                    sheet.cells += FormulaNumCell(cell.column, cell.number);
                    break;
            }
        }
        book.sheets.push_back(std::move(sheet));
    }
    return book;
}

}  // namespace xlsb_test
