#include "faults/numbers_book.h"

#include <algorithm>

#include "host/host.h"

namespace faults {

xlsx_test::RawBook NumbersBook(int32_t rows, int32_t columns) {
    std::vector<std::string> names;
    for (int32_t column = 1; column <= columns; ++column) {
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
            int32_t n = (row * 7 + column * 13) % 10000;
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

std::map<std::string, std::string> PackageEntries(const std::string& path) {
    std::map<std::string, std::string> entries;
    for (xlsx_test::Entry& entry : xlsx_test::ReadZip(path)) {
        entries[entry.name] = std::move(entry.data);
    }
    return entries;
}

xls_test::RawBook NumbersXls(int32_t rows, int32_t columns) {
    using namespace xls_test;
    RawSheet sheet{"Lengths"};
    for (int32_t column = 0; column < columns; ++column) {
        sheet.cells.push_back(LabelSstRec(0, column, 15, column % 2));
        sheet.cellRows.push_back(0);
    }
    for (int32_t row = 2; row <= std::min(rows, 65536); ++row) {
        std::vector<std::pair<int, uint32_t>> run;
        int32_t runStart = 0;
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
                sheet.cells.push_back(NumberRec(row - 1, column - 1, xf, n / 4 + 0.125));
                sheet.cellRows.push_back(row - 1);
                continue;
            }
            if (run.empty()) {
                runStart = column - 1;
            }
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
    for (auto& [name, bytes] : xls_test::Streams(xls_test::ReadFile(path))) {
        streams[name] = std::move(bytes);
    }
    return streams;
}

}  // namespace faults
