// Writes .xlsx workbooks again as .xlsb with the same cells, for the benchmark: no common tool
// writes .xlsb. Numbers (as RK records where one holds them exactly, else real numbers), texts (as
// shared strings), booleans, errors and formula cells with their cached results (the formula itself
// becomes a constant: conversions leave formulas alone), each under its number format; sheets keep
// their names, order and the active tab. A bench tool, not part of the program.
//   xlsb_from_xlsx IN.xlsx OUT.xlsb [IN.xlsx OUT.xlsb ...]
#include <bit>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>

#include "host/containers/opc/main_document.h"
#include "host/containers/opc/relationships.h"
#include "host/containers/zip/package.h"
#include "host/files/opened_file.h"
#include "host/xlsb/records.h"
#include "host/xlsb/xlsb_book_writer.h"
#include "host/xlsx/shared_strings.h"
#include "host/xlsx/styles_part.h"
#include "host/xlsx/workbook_part.h"
#include "host/xlsx/worksheet_part.h"
#include "support/test_files.h"

namespace {

// The RK form of value when it holds it exactly.
std::optional<uint32_t> RkOf(double value) {
    // Integer form: a whole number with magnitude below 2^29 fits the 30 signed bits above the two
    // flag bits. It is shifted left by two and flag value 2 is set. For example, 5 gives (5 << 2)
    // | 2 = 22, and -3 gives 0xFFFFFFF6 through the int32 cast.
    if (std::trunc(value) == value && std::fabs(value) < (1 << 29)) {
        return (static_cast<uint32_t>(static_cast<int32_t>(value)) << 2) | 2;
    }
    // Otherwise the double form keeps the high 32 bits of the IEEE double. This works only when
    // the low 32 bits and the two lowest bits of the high word are zero, since those two bits hold
    // the flags. For example, 0.5 is 0x3FE0000000000000 and gives 0x3FE00000.
    uint64_t bits = std::bit_cast<uint64_t>(value);
    if ((bits & 0x3FFFFFFFFull) == 0) {
        return static_cast<uint32_t>(bits >> 32);
    }
    // Callers write a real-number cell in this case, as 0.1 would need.
    return std::nullopt;
}

// Builds a formula cell record that holds the cached value and a fixed constant formula. The
// record type is chosen by the value's kind: 8 for text, 10 for boolean, 11 for error and 9 for
// everything else, with the number written as a double.
std::string FormulaCell(int32_t column, const host::StoredValue& stored, uint32_t style) {
    using host::xlsb::AppendU16;
    using host::xlsb::AppendU32;
    std::string constant("\x1E\x00\x00", 3);  // the formula: the whole number 0
    std::string payload;
    // Cell columns are 1-based while the record's column is 0-based, so column 1 is written as 0.
    AppendU32(payload, static_cast<uint32_t>(column - 1));
    // The style is written in 24 bits, the low 16 and then the next 8, and any higher bits are
    // dropped. For example, 0x012345 is written as 0x2345 and then 0x01.
    AppendU16(payload, static_cast<uint16_t>(style & 0xFFFF));
    payload += static_cast<char>(style >> 16);
    payload += '\0';
    uint32_t type = 9;
    if (stored.kind == host::StoredKind::Text) {
        type = 8;
        host::xlsb::AppendWideString(payload, stored.text);
    } else if (stored.kind == host::StoredKind::Boolean) {
        type = 10;
        payload += static_cast<char>(stored.number != 0);
    } else if (stored.kind == host::StoredKind::Error) {
        type = 11;
        // Every error is written with the same code, whatever the cell's own error was.
        payload += '\x2A';
    } else {
        host::xlsb::AppendF64(payload, stored.number);
    }
    AppendU16(payload, 0);
    // The formula's byte count, 3 here, comes before its bytes.
    AppendU32(payload, static_cast<uint32_t>(constant.size()));
    payload += constant;
    AppendU32(payload, 0);
    return xlsb_test::Rec(type, payload);
}

void Convert(const std::string& in, const std::string& out) {
    host::ZipPackage package(std::make_unique<host::OpenedFile>(in), {});
    host::MainDocument main = host::FindMainDocument(package);
    host::xlsx::WorkbookPart workbook = host::xlsx::ParseWorkbookPart(package.Read(main.part));
    auto rels = host::ParseRelationships(package.Read(host::RelationshipsPartOf(main.part)), main.part);
    // Returns the target of the first relationship whose type equals the given string exactly, or
    // an empty string. With an empty target the shared strings or styles are not read and stay
    // default-constructed.
    auto target = [&](const std::string& type) -> std::string {
        for (const auto& rel : rels) {
            if (rel.type == type) {
                return rel.target;
            }
        }
        return {};
    };
    host::SharedStrings strings;
    if (std::string part = target("sharedStrings"); !part.empty()) {
        strings = host::xlsx::ParseSharedStrings(package.Read(part));
    }
    host::Styles styles;
    if (std::string part = target("styles"); !part.empty()) {
        styles = host::xlsx::ParseStyles(package.Read(part));
    }
    xlsb_test::RawBook book;
    book.date1904 = workbook.date1904;
    book.active = workbook.activeTab;
    // Cleared so that entry i lines up with style index xf i in the loop below.
    book.xfNumFmts.clear();
    std::map<std::string, int> ids;
    for (uint32_t xf = 0; xf < styles.Count(); ++xf) {
        const std::string& code = styles.FormatOf(xf).Code();
        if (code == "General") {
            book.xfNumFmts.push_back(0);
            continue;
        }
        // Custom codes get ids from 164 upward in the order they are first seen, and repeated
        // codes share an id. For example, the codes A, B, A give 164, 165, 164, while "General"
        // always maps to 0 and never takes an id.
        auto [at, added] = ids.emplace(code, 164 + static_cast<int>(ids.size()));
        if (added) {
            book.numFmts.emplace_back(at->second, code);
        }
        book.xfNumFmts.push_back(at->second);
    }
    // Maps each text to its index in the book's shared strings, across all sheets, so a text
    // repeated anywhere is stored once.
    std::map<std::string, uint32_t> items;
    for (const auto& entry : workbook.sheets) {
        std::string part;
        // If several relationships carry the sheet's id, the last one wins.
        for (const auto& rel : rels) {
            if (rel.id == entry.relationshipId) {
                part = rel.target;
            }
        }
        host::xlsx::WorksheetPart sheet(package.Read(part), {strings.Count(), styles.Count(), workbook.date1904});
        std::string cells;
        // A row record is written whenever the row of the visited cell changes. Because row starts
        // at 0 and sheet rows start at 1, the first cell always opens a row.
        uint32_t row = 0;
        sheet.ForEach({1, 1, host::kMaxRows, host::kMaxColumns}, [&](uint32_t index) {
            const host::xlsx::CellEntry& cell = sheet.Entry(index);
            if (cell.row != row) {
                row = cell.row;
                cells += xlsb_test::Row(static_cast<int32_t>(row), cell.column, cell.column);
            }
            host::StoredValue stored = sheet.Stored(index, strings);
            int32_t column = cell.column;
            // Formula cells are checked before the kinds, so a formula of any result kind becomes
            // a formula cell.
            if (stored.formula) {
                cells += FormulaCell(column, stored, cell.style);
            } else if (stored.kind == host::StoredKind::Number) {
                // For example, 3.0 becomes an RK cell holding 14, while 0.1 has low mantissa bits
                // set and becomes a real cell.
                std::optional<uint32_t> rk = RkOf(stored.number);
                cells += rk ? xlsb_test::RkCell(column, *rk, cell.style)
                            : xlsb_test::RealCell(column, stored.number, cell.style);
            } else if (stored.kind == host::StoredKind::Text) {
                auto [at, added] = items.emplace(stored.text, static_cast<uint32_t>(book.sharedStrings.size()));
                if (added) {
                    book.sharedStrings.push_back(stored.text);
                }
                cells += xlsb_test::IsstCell(column, at->second, cell.style);
            } else if (stored.kind == host::StoredKind::Boolean) {
                cells += xlsb_test::BoolCell(column, stored.number != 0, cell.style);
            } else if (stored.kind == host::StoredKind::Error) {
                cells += xlsb_test::ErrorCell(column, 0x2A, cell.style);
            } else {
                // Any other kind becomes a blank cell that still keeps its style.
                cells += xlsb_test::BlankCell(column, cell.style);
            }
        });
        // "hidden" maps to 1, "veryHidden" to 2, and any other state, including an empty one, to
        // 0.
        uint32_t state = entry.state == "hidden" ? 1 : entry.state == "veryHidden" ? 2 : 0;
        book.sheets.push_back({entry.name, std::move(cells), state, {}});
    }
    testing_support::WriteZip(out, xlsb_test::BookParts(book));
}

}  // namespace

int main(int argc, char** argv) {
    // Arguments must come in IN/OUT pairs after the program name, so argc must be odd and at least
    // 3. For example, argc 5 means two pairs.
    if (argc < 3 || argc % 2 == 0) {
        std::fprintf(stderr, "usage: xlsb_from_xlsx IN.xlsx OUT.xlsb [IN.xlsx OUT.xlsb ...]\n");
        return 2;
    }
    for (int i = 1; i + 1 < argc; i += 2) {
        // The first failing pair stops the run with 1, and files written for earlier pairs are
        // left in place.
        try {
            Convert(argv[i], argv[i + 1]);
        } catch (const std::exception& error) {
            std::fprintf(stderr, "%s: %s\n", argv[i], error.what());
            return 1;
        }
    }
    return 0;
}
