// The shared corpus's .xls files: each converts or is refused with its reason, the file
// untouched. After converting, every stream but the workbook stream is byte for byte as it was,
// and the workbook stream differs only in the converted cells' records and the positions they
// move; reading the file again shows the converted numbers and everything else as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include "host/file_host/file_host.h"
#include "host/text/number_text.h"
#include "host/whole_book_conversion.h"
#include "host/xls/xls_book_writer.h"
#include "support/corpus.h"
#include "support/temp_folder.h"
#include "support/test_files.h"

namespace {

namespace fs = std::filesystem;
using corpus_test::Converted;

// The files that must be refused, and what the refusal says.
const std::map<std::string, std::string> kRefused = {
    {"binary/poi__password.xls", "password-protected"},
    {"binary/poi__35897-type4.xls", "password-protected"},
    {"binary/poi__xor-encryption-abc.xls", "password-protected"},
    {"binary/poi__testEXCEL_3.xls", "Excel 2.x to 4.0"},
    {"binary/poi__testEXCEL_4.xls", "Excel 2.x to 4.0"},
    {"binary/calamine__OOM_alloc3.xls", "is damaged"},
    {"binary/poi__clusterfuzz-testcase-minimized-POIHSSFFuzzer-6537773940867072.xls", "is damaged"},
    {"binary/calamine__too_small.xls", "is not an Excel workbook (its content matches no workbook format)"},
    {"binary/poi__documentProperties.doc", "is not an Excel workbook"},
    {"binary/poi__protected_passtika.xlsb", "password-protected"},
};

// Read again by xlrd and olefile: small enough to keep the run short, varied enough to matter
// (VBA, charts and pictures, merges, rich and phonetic text, digits stored as text, BIFF5).
const std::vector<std::string> kCrossChecked = {
    "binary/calamine__any_sheets.xls",
    "binary/poi__12843-1.xls",
    "binary/poi__45322.xls",
    "binary/poi__15556.xls",
    "binary/poi__FormulaEvalTestData.xls",
    "binary/poi__testEXCEL_5.xls",
    "calamine__biff5_write.xls",
    "binary/poi__53446.xls",
};
// Read again by LibreOffice, which takes seconds to start: a handful.
const std::vector<std::string> kLibreOfficeChecked = {
    "binary/poi__testEXCEL_5.xls",
    "binary/calamine__date_1904.xls",
    "binary/poi__LookupFunctionsTestCaseData.xls",
};

void WriteCells(const std::string& path, const std::vector<Converted>& converted, const std::string& extra = {}) {
    std::ofstream out(path);
    for (const Converted& cell : converted) {
        out << cell.sheet << '\t' << cell.row << '\t' << cell.column << '\t' << host::ShortestText(cell.after) << '\n';
    }
    out << extra;
}

// The .xls files, and the files of other formats that must be refused as no .xls workbook.
std::vector<std::string> XlsFiles() {
    std::vector<std::string> names = testing_support::CorpusFiles({".xls"});
    for (const auto& [name, says] : kRefused) {
        if (fs::path(name).extension() != ".xls") {
            names.push_back(name);
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

uint16_t At16(const std::string& bytes, size_t at) {
    return static_cast<uint8_t>(bytes.at(at)) | (static_cast<uint8_t>(bytes.at(at + 1)) << 8);
}

uint64_t Bits(double value) {
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

double Rk(uint32_t rk) {
    double value;
    if (rk & 2) {
        value = static_cast<int32_t>(rk) >> 2;
    } else {
        uint64_t bits = static_cast<uint64_t>(rk & 0xFFFFFFFC) << 32;
        std::memcpy(&value, &bits, sizeof value);
    }
    return (rk & 1) ? value / 100 : value;
}

// The workbook stream as a list of items to compare: every record as it is, except that the
// positions BOUNDSHEET, INDEX and DBCELL hold are left out, and number and blank cells are one
// item per cell, so that a MULRK written as several records compares equal cell by cell.
std::vector<std::string> Skeleton(const std::string& stream) {
    std::vector<std::string> items;
    for (const auto& record : xls_test::Records(stream)) {
        const std::string& body = record.body;
        auto cell = [&](int row, int column, int xf, const std::string& value) {
            items.push_back("cell " + std::to_string(row) + "," + std::to_string(column) + " xf " + std::to_string(xf) +
                            " " + value);
        };
        switch (record.type) {
            case 0x0085:
                items.push_back("BOUNDSHEET " + body.substr(4));
                break;
            case 0x01C1:  // RECALCID, checked apart
            case 0x020B:
            case 0x00D7:
                items.push_back("position record " + std::to_string(record.type));
                break;
            case 0x0203: {
                double value;
                std::memcpy(&value, body.data() + 6, 8);
                cell(At16(body, 0), At16(body, 2), At16(body, 4), "number " + std::to_string(Bits(value)));
                break;
            }
            case 0x027E: {
                uint32_t rk = At16(body, 6) | (static_cast<uint32_t>(At16(body, 8)) << 16);
                cell(At16(body, 0), At16(body, 2), At16(body, 4), "number " + std::to_string(Bits(Rk(rk))));
                break;
            }
            case 0x00BD:
                for (size_t i = 0; 4 + 6 * i + 6 <= body.size() - 2; ++i) {
                    uint32_t rk = At16(body, 4 + 6 * i + 2) | (static_cast<uint32_t>(At16(body, 4 + 6 * i + 4)) << 16);
                    cell(At16(body, 0), At16(body, 2) + static_cast<int>(i), At16(body, 4 + 6 * i),
                         "number " + std::to_string(Bits(Rk(rk))));
                }
                break;
            case 0x00FD:  // text cells, which convert when they show a number
            case 0x0204:
            case 0x00D6:
                cell(At16(body, 0), At16(body, 2), At16(body, 4), "text " + body.substr(6));
                break;
            case 0x0201:
                cell(At16(body, 0), At16(body, 2), At16(body, 4), "blank");
                break;
            case 0x00BE:
                for (size_t i = 0; 4 + 2 * i + 2 <= body.size() - 2; ++i) {
                    cell(At16(body, 0), At16(body, 2) + static_cast<int>(i), At16(body, 4 + 2 * i), "blank");
                }
                break;
            default:
                items.push_back(std::to_string(record.type) + " " + body);
                break;
        }
    }
    return items;
}

class XlsCorpus : public corpus_test::CorpusTest {};

TEST_F(XlsCorpus, EveryFileConvertsOrIsRefusedAndOnlyConvertedCellsChange) {
    std::vector<std::string> files = XlsFiles();
    ASSERT_GE(files.size(), 40u) << "the corpus is missing from " << QUORVANE_CORPUS_DIR;
    size_t total = 0;
    for (const std::string& name : files) {
        SCOPED_TRACE(name);
        std::string path = Copy(name);
        std::string before = testing_support::ReadFile(path);
        auto refused = kRefused.find(name);
        if (refused != kRefused.end()) {
            corpus_test::ExpectRefused(hostClass, path, refused->second);
            continue;
        }
        // Everything the host shows before converting.
        std::map<std::tuple<std::string, int, int>, std::pair<host::StoredValue, std::string>> shown;
        std::vector<std::string> sheetNames;
        {
            auto app = hostClass.CreateObject();
            auto book = app->Workbooks().Open(path);
            for (const auto& sheet : book->Worksheets()) {
                sheetNames.push_back(sheet->Name());
                sheet->ForEachPresentCell({1, 1, host::kMaxRows, host::kMaxColumns}, [&](host::Cell& cell) {
                    shown[{sheet->Name(), cell.Row(), cell.Column()}] = {cell.Stored(), cell.Text()};
                });
            }
            app->Quit();
        }
        std::vector<Converted> converted;
        try {
            converted = ConvertAndSave(path);
        } catch (const host::Failure& failure) {
            ADD_FAILURE() << failure.Description();
            continue;
        }
        total += converted.size();
        std::string after = testing_support::ReadFile(path);
        if (converted.empty()) {
            EXPECT_EQ(after, before) << "nothing was converted, yet the file changed";
            continue;
        }
        // Every other stream and storage as it was.
        auto oldStreams = xls_test::Streams(before);
        auto newStreams = xls_test::Streams(after);
        ASSERT_EQ(oldStreams.size(), newStreams.size());
        std::string oldStream = xls_test::WorkbookStream(before);
        std::string newStream = xls_test::WorkbookStream(after);
        for (size_t i = 0; i < oldStreams.size(); ++i) {
            EXPECT_EQ(newStreams[i].first, oldStreams[i].first);
            if (oldStreams[i].second != oldStream) {
                EXPECT_TRUE(newStreams[i].second == oldStreams[i].second) << oldStreams[i].first << " changed";
            }
        }
        // The workbook stream: the same records but for the converted cells' values and the
        // positions, which must point where they pointed.
        std::vector<std::string> oldItems = Skeleton(oldStream);
        std::vector<std::string> newItems = Skeleton(newStream);
        ASSERT_EQ(oldItems.size(), newItems.size());
        std::multimap<std::pair<int, int>, double> afterByPlace;
        for (const Converted& cell : converted) {
            afterByPlace.emplace(std::pair{cell.row - 1, cell.column - 1}, cell.after);
        }
        size_t changedCells = 0;
        for (size_t i = 0; i < oldItems.size(); ++i) {
            if (oldItems[i] == newItems[i]) {
                continue;
            }
            int row, column, xf, newXf;
            unsigned long long newBits;
            ASSERT_EQ(std::sscanf(oldItems[i].c_str(), "cell %d,%d xf %d", &row, &column, &xf), 3)
                << "record changed: " << oldItems[i].substr(0, 40);
            ASSERT_EQ(std::sscanf(newItems[i].c_str(), "cell %d,%d xf %d number %llu", &row, &column, &newXf, &newBits),
                      4);
            EXPECT_EQ(oldItems[i].substr(0, oldItems[i].find(" xf ") + 4 + std::to_string(xf).size()),
                      newItems[i].substr(0, newItems[i].find(" number")));
            auto [first, last] = afterByPlace.equal_range({row, column});
            bool expected = false;
            for (auto it = first; it != last; ++it) {
                expected = expected || Bits(it->second) == newBits;
            }
            EXPECT_TRUE(expected) << "cell " << row << "," << column << " got a number nobody converted to";
            ++changedCells;
        }
        EXPECT_LE(changedCells, converted.size());
        // Excel is asked to recalculate when formulas may depend on the converted cells.
        auto records = xls_test::Records(newStream);
        bool formulas = std::any_of(records.begin(), records.end(), [](const auto& record) {
            return record.type == 0x0006 || record.type == 0x0221 || record.type == 0x04BC;
        });
        for (const auto& record : records) {
            if (record.type == 0x01C1) {
                EXPECT_EQ(record.body.substr(4, 4) == std::string(4, '\0'), formulas) << "RECALCID as it was";
            }
        }
        if (xls_test::CheckPositions(oldStream).empty()) {
            EXPECT_EQ(xls_test::CheckPositions(newStream), "");
        }
        // Only what the new records need: an RK that becomes a NUMBER, a MULRK cut around one.
        EXPECT_LE(newStream.size(), oldStream.size() + 22 * converted.size());
        // Read again: the converted numbers, everything else as it was.
        auto app = hostClass.CreateObject();
        auto book = app->Workbooks().Open(path);
        std::map<std::tuple<std::string, int, int>, double> afterOf;
        for (const Converted& cell : converted) {
            afterOf[{cell.sheet, cell.row, cell.column}] = cell.after;
        }
        size_t seen = 0;
        for (const auto& sheet : book->Worksheets()) {
            sheet->ForEachPresentCell({1, 1, host::kMaxRows, host::kMaxColumns}, [&](host::Cell& cell) {
                ++seen;
                auto key = std::tuple{sheet->Name(), cell.Row(), cell.Column()};
                auto was = shown.find(key);
                ASSERT_NE(was, shown.end());
                host::StoredValue now = cell.Stored();
                if (auto converted = afterOf.find(key); converted != afterOf.end()) {
                    EXPECT_EQ(now.kind, host::StoredKind::Number);
                    EXPECT_EQ(Bits(now.number), Bits(converted->second));
                    return;
                }
                EXPECT_EQ(now.kind, was->second.first.kind);
                EXPECT_EQ(Bits(now.number), Bits(was->second.first.number));
                EXPECT_EQ(now.text, was->second.first.text);
                EXPECT_EQ(now.formula, was->second.first.formula);
                EXPECT_EQ(cell.Text(), was->second.second);
            });
        }
        EXPECT_EQ(seen, shown.size());
        app->Quit();
    }
    std::printf("converted %zu cells over %zu files\n", total, files.size());
}

// Sheets converted side by side: the same file, and the same cells told in the same order, as one
// after the other.
TEST_F(XlsCorpus, SheetsConvertedSideBySideWriteTheSameFile) {
    testing_support::TempFolder aside;
    size_t severalSheets = 0;
    for (const std::string& name : XlsFiles()) {
        if (kRefused.count(name)) {
            continue;
        }
        SCOPED_TRACE(name);
        std::string alone = Copy(name);
        std::string shared = testing_support::CopyFromCorpus(aside.Path(), name);
        std::vector<Converted> toldAlone = ConvertAndSave(alone);
        std::vector<Converted> told = corpus_test::ConvertAndSave(hostClass, shared, 2);
        ASSERT_EQ(told.size(), toldAlone.size());
        std::set<std::string> sheets;
        for (size_t i = 0; i < told.size(); ++i) {
            EXPECT_EQ(told[i].sheet, toldAlone[i].sheet);
            EXPECT_EQ(told[i].row, toldAlone[i].row);
            EXPECT_EQ(told[i].column, toldAlone[i].column);
            EXPECT_EQ(Bits(told[i].after), Bits(toldAlone[i].after));
            sheets.insert(told[i].sheet);
        }
        severalSheets += sheets.size() > 1;
        EXPECT_TRUE(testing_support::ReadFile(shared) == testing_support::ReadFile(alone));
    }
    EXPECT_GE(severalSheets, 5u);  // files in which sheets were converted side by side
}

TEST_F(XlsCorpus, XlrdAndOlefileSeeTheConvertedNumbersAndEverythingElseAsItWas) {
    std::string python = corpus_test::PythonWith("xlrd, olefile, openpyxl");
    ASSERT_FALSE(python.empty()) << "python3 with xlrd, olefile and openpyxl is needed (scripts/setup-debian)";
    std::string script = std::string(QUORVANE_SOURCE_DIR) + "/tests/host/xls/check_with_xlrd.py";
    for (const std::string& name : kCrossChecked) {
        SCOPED_TRACE(name);
        std::string path = Copy(name);
        std::vector<Converted> converted = ConvertAndSave(path);
        EXPECT_FALSE(converted.empty());
        std::string list = path + ".tsv";
        WriteCells(list, converted);
        std::string report = path + ".txt";
        std::string command = python + " " + script + " '" + std::string(QUORVANE_CORPUS_DIR) + "/" + name + "' '" +
                              path + "' '" + list + "' > '" + report + "' 2>&1";
        EXPECT_EQ(std::system(command.c_str()), 0) << testing_support::ReadFile(report);
    }
}

// LibreOffice sees the converted numbers and everything else as it was, and recalculates a
// formula whose cached result the conversion made stale (it recalculates .xls files on load).
TEST_F(XlsCorpus, LibreOfficeSeesTheConvertedNumbersAndRecalculatesFormulas) {
    std::string python = corpus_test::PythonWith("xlrd, olefile, openpyxl");
    ASSERT_FALSE(python.empty()) << "python3 with xlrd, olefile and openpyxl is needed (scripts/setup-debian)";
    ASSERT_EQ(std::system("command -v soffice > /dev/null"), 0) << "LibreOffice is needed (scripts/setup-debian)";
    std::string cases;
    for (const std::string& name : kLibreOfficeChecked) {
        std::string path = Copy(name);
        std::vector<Converted> converted = ConvertAndSave(path);
        EXPECT_FALSE(converted.empty()) << name;
        WriteCells(path + ".tsv", converted);
        cases += " '" + std::string(QUORVANE_CORPUS_DIR) + "/" + name + "," + path + "," + path + ".tsv'";
    }
    // A formula over a cell that is converted: its cached result goes stale.
    xls_test::RawBook book;
    xls_test::RawSheet sheet{"Sheet1"};
    sheet.cells = {xls_test::NumberRec(0, 0, 15, 10.5), xls_test::FormulaRec(0, 1, 15, 21, xls_test::Tokens("A1*2"))};
    sheet.cellRows = {0, 0};
    book.sheets = {sheet};
    std::string original = folder / "formula-original.xls";
    std::string path = folder / "formula.xls";
    xls_test::WriteBook(original, book);
    xls_test::WriteBook(path, book);
    std::vector<Converted> converted = ConvertAndSave(path);
    ASSERT_EQ(converted.size(), 1u);
    WriteCells(path + ".tsv", converted, "formula\tSheet1\t1\t2\t" + host::ShortestText(converted[0].after * 2) + "\n");
    EXPECT_EQ(converted[0].after, 26.67);
    cases += " '" + original + "," + path + "," + path + ".tsv'";

    std::string work = folder / "libreoffice";
    fs::create_directory(work);
    std::string report = folder / "libreoffice.txt";
    std::string command = python + " " + std::string(QUORVANE_SOURCE_DIR) +
                          "/tests/host/xls/check_with_libreoffice.py '" + work + "'" + cases + " > '" + report +
                          "' 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << testing_support::ReadFile(report);
}

}  // namespace
