/*
 * Generates one sheet named Lengths in each of four formats. Each sheet has a header row of two
 * alternating strings, then rows of numbers derived from the row and column, with every third
 * column styled with a three-decimal number format. PackageEntries and CompoundStreams read a zip
 * package or compound file back as a map from entry or stream name to bytes, so that whole
 * workbooks can be compared.
 */
#include "faults/numbers_book.h"

#include <algorithm>

#include "host/contract/host.h"
#include "support/test_files.h"

namespace faults {

xlsx_test::RawBook NumbersXlsx(int32_t rows, int32_t columns) {
    std::vector<std::string> names;
    for (int32_t column = 1; column <= columns; ++column) {
        // Column letters are computed once and reused for every row's cell references.
        names.push_back(host::ColumnLetters(column));
    }
    std::string data = "<row r=\"1\">";
    for (int32_t column = 1; column <= columns; ++column) {
        data += "<c r=\"" + names[column - 1] + "1\" t=\"s\"><v>" + std::to_string((column - 1) % 2) + "</v></c>";
    }
    data += "</row>";
    const char* const fractions[] = {"", ".25", ".5", ".125"};
    for (int32_t row = 2; row <= rows; ++row) {
        std::string r = std::to_string(row);
        data += "<row r=\"" + r + "\">";
        for (int32_t column = 1; column <= columns; ++column) {
            // n cycles through 0 to 9999. Its quarter gives the integer part and n % 4 picks the
            // fraction, so row 2, column 1 gives n = 27 and the text 6.125.
            int32_t n = (row * 7 + column * 13) % 10000;
            // Every third column gets style 1, which xfNumFmts maps to format 164, 0.000.
            data += "<c r=\"" + names[column - 1] + r + (column % 3 == 0 ? "\" s=\"1\"><v>" : "\"><v>") +
                    std::to_string(n / 4) + fractions[n % 4] + "</v></c>";
        }
        data += "</row>";
    }
    xlsx_test::RawBook book;
    book.sheets = {{"Lengths", std::move(data), ""}};
    book.sharedStrings = {"<t>Length (in)</t>", "<t>Width (in)</t>"};
    book.numFmts = "<numFmt numFmtId=\"164\" formatCode=\"0.000\"/>";
    book.xfNumFmts = {0, 164};
    return book;
}

xlsb_test::RawBook NumbersXlsb(int32_t rows, int32_t columns) {
    std::string cells = xlsb_test::Row(1, 1, static_cast<uint32_t>(columns));
    for (int32_t column = 1; column <= columns; ++column) {
        cells += xlsb_test::IsstCell(column, static_cast<uint32_t>((column - 1) % 2));
    }
    for (int32_t row = 2; row <= rows; ++row) {
        cells += xlsb_test::Row(row, 1, static_cast<uint32_t>(columns));
        for (int32_t column = 1; column <= columns; ++column) {
            int32_t n = (row * 7 + column * 13) % 10000;
            uint32_t style = column % 3 == 0 ? 1 : 0;
            if (n % 4 == 0) {
                // An RK value with bit 1 set and bit 0 clear holds an integer in its upper 30
                // bits, so when n % 4 is 0 the whole number n / 4 is stored that way; other cells
                // go to RealCell as n / 4.0.
                cells += xlsb_test::RkCell(column, (static_cast<uint32_t>(n / 4) << 2) | 2, style);
            } else {
                cells += xlsb_test::RealCell(column, n / 4.0, style);
            }
        }
    }
    xlsb_test::RawBook book;
    book.sheets = {{"Lengths", std::move(cells), 0, {}}};
    book.sharedStrings = {"Length (in)", "Width (in)"};
    book.numFmts = {{164, "0.000"}};
    book.xfNumFmts = {0, 164};
    return book;
}

std::map<std::string, std::string> PackageEntries(const std::string& path) {
    std::map<std::string, std::string> entries;
    for (testing_support::Entry& entry : testing_support::ReadZip(path)) {
        // A name that occurs twice keeps the later entry's bytes.
        entries[entry.name] = std::move(entry.data);
    }
    return entries;
}

ods_test::RawBook NumbersOds(int32_t rows, int32_t columns) {
    ods_test::RawBook book;
    book.automaticStyles =
        "<number:number-style style:name=\"N1\"><number:number number:decimal-places=\"3\" "
        "number:min-decimal-places=\"3\" number:min-integer-digits=\"1\"/></number:number-style>"
        "<style:style style:name=\"ce1\" style:family=\"table-cell\" style:data-style-name=\"N1\"/>";
    std::string table = "<table:table-row>";
    for (int32_t column = 1; column <= columns; ++column) {
        table += ods_test::CellXml(host_contract::Txt(1, column, "Length " + std::to_string(column)));
    }
    table += "</table:table-row>";
    for (int32_t row = 2; row <= rows; ++row) {
        table += "<table:table-row>";
        for (int32_t column = 1; column <= columns; ++column) {
            // Row 2, column 3 gives 2 * 0.25 + 3 = 3.5.
            double value = row * 0.25 + column;
            table += ods_test::FloatCell(value, column % 3 == 0 ? "ce1" : "");
        }
        table += "</table:table-row>";
    }
    book.tables.push_back({"Lengths", std::move(table)});
    return book;
}

xls_test::RawBook NumbersXls(int32_t rows, int32_t columns) {
    using namespace xls_test;
    RawSheet sheet{"Lengths"};
    for (int32_t column = 0; column < columns; ++column) {
        // Row 0 of the .xls sheet is the header, with shared string index column % 2. Data rows
        // are written 0-based as row - 1, and cellRows records each record's row alongside cells.
        sheet.cells.push_back(LabelSstRec(0, column, 15, column % 2));
        sheet.cellRows.push_back(0);
    }
    // Rows stop at 65536, the most a BIFF8 sheet holds.
    for (int32_t row = 2; row <= std::min(rows, 65536); ++row) {
        std::vector<std::pair<int, uint32_t>> run;
        int32_t runStart = 0;
        // Emits the pending run of adjacent RK cells, one as an RK record and more as a single
        // MULRK starting at runStart, then empties the run.
        auto flush = [&] {
            if (run.size() == 1) {
                sheet.cells.push_back(RkRec(row - 1, runStart, run[0].first, run[0].second));
            } else if (run.size() > 1) {
                sheet.cells.push_back(MulRkRec(row - 1, runStart, run));
            }
            if (!run.empty()) {
                sheet.cellRows.push_back(row - 1);
            }
            run.clear();
        };
        for (int32_t column = 1; column <= columns; ++column) {
            int32_t n = (row * 7 + column * 13) % 10000;
            int xf = column % 3 == 0 ? 16 : 15;
            if (n % 4 == 3) {  // an eighth: no RK holds it
                flush();
                // Flushing before this record keeps each MULRK's columns adjacent.
                sheet.cells.push_back(NumberRec(row - 1, column - 1, xf, n / 4 + 0.125));
                sheet.cellRows.push_back(row - 1);
                continue;
            }
            if (run.empty()) {
                runStart = column - 1;
            }
            // With bits 0 and 1 both set, an RK holds an integer divided by 100, so values are
            // kept in hundredths: n = 26 gives 6 * 100 + 2 * 25 = 650, read as 6.5.
            int32_t hundredths = (n / 4) * 100 + (n % 4) * 25;
            run.emplace_back(xf, (static_cast<uint32_t>(hundredths) << 2) | 3);
        }
        flush();
    }
    RawBook book;
    book.sheets = {std::move(sheet)};
    book.strings = {"Length (in)", "Width (in)"};
    book.formats = {{164, "0.000"}};
    book.xfFormats = {164};
    return book;
}

std::map<std::string, std::string> CompoundStreams(const std::string& path) {
    std::map<std::string, std::string> streams;
    // As in PackageEntries, a stream name seen twice keeps the later bytes.
    for (auto& [name, bytes] : xls_test::Streams(testing_support::ReadFile(path))) {
        streams[name] = std::move(bytes);
    }
    return streams;
}

}  // namespace faults
