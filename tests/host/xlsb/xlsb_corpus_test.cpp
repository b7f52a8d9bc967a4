// Round trips over the real .xlsb files of the shared corpus: every file opens or is refused
// clearly; converting every sheet and saving changes the converted cells' records and nothing
// else (but the index parts of changed sheets and the calculation chain, which go); the cells read
// as the same workbook saved as .xlsx reads.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include "host/file_host/file_host.h"
#include "host/text/number_text.h"
#include "host/whole_book_conversion.h"
#include "host/xlsb/record_types.h"
#include "host/xlsb/sheet_part.h"
#include "host/xlsb/xlsb_book_writer.h"
#include "support/corpus.h"
#include "support/temp_folder.h"
#include "support/test_files.h"

namespace {

namespace fs = std::filesystem;

// Corpus files that must be refused, each mapped to a phrase the refusal's description must
// contain; they are never converted.
const std::map<std::string, std::string> kRefused = {
    {"binary/poi__protected_passtika.xlsb", "password-protected"},
};

// Read back by LibreOffice, an independent reader of .xlsb: a handful, as its start costs seconds.
const std::vector<std::string> kReadBack = {
    "calamine__date.xlsb",       "binary/calamine__date_1904.xlsb", "binary/poi__51519.xlsb",
    "binary/poi__bug66682.xlsb", "binary/poi__testVarious.xlsb",
};

using corpus_test::Converted;

using Key = std::pair<int32_t, int32_t>;

// The sheet part with the records of these cells cut out: equal before and after when nothing
// else changed.
std::string Skeleton(const std::string& bytes, const std::set<Key>& cells) {
    host::xlsb::SheetPart part(bytes, {SIZE_MAX, SIZE_MAX});
    std::string out;
    uint64_t position = 0;
    // The set orders keys by row, then column, which is the order cell records lie in a part, so
    // position only moves forward; each cut record leaves a '#', so "AAxxBB" with the record at
    // bytes 2 to 4 becomes "AA#BB".
    for (const Key& key : cells) {
        std::optional<uint32_t> index = part.Find(key.first, key.second);
        // A cell that cannot be found keeps its record in the output, so the two skeletons then
        // differ as well.
        EXPECT_TRUE(index) << "cell vanished";
        if (index) {
            const auto& entry = part.Entry(*index);
            out += bytes.substr(position, entry.begin - position) + "#";
            position = entry.end;
        }
    }
    return out + bytes.substr(position);
}

class XlsbCorpus : public corpus_test::CorpusTest {};

TEST_F(XlsbCorpus, EveryFileOpensOrIsRefusedAndConvertsCellsOnly) {
    std::vector<std::string> files = testing_support::CorpusFiles({".xlsb"});
    // Fewer than 14 files means the corpus folder was not found or is incomplete, not that the
    // test passed.
    ASSERT_GE(files.size(), 14u) << "the corpus is missing from " << QUORVANE_CORPUS_DIR;
    size_t total = 0;
    for (const std::string& name : files) {
        SCOPED_TRACE(name);
        std::string original = std::string(QUORVANE_CORPUS_DIR) + "/" + name;
        // The conversion works on a copy; the file in the corpus folder stays the reference that
        // ReadZip(original) reads below.
        std::string path = Copy(name);
        std::string before = testing_support::ReadFile(path);
        auto refused = kRefused.find(name);
        if (refused != kRefused.end()) {
            corpus_test::ExpectRefused(hostClass, path, refused->second);
            continue;
        }
        std::vector<Converted> converted;
        try {
            // A host::Failure from one file is recorded as a test failure and the loop goes on, so
            // every other file still runs.
            converted = ConvertAndSave(path);
        } catch (const host::Failure& failure) {
            ADD_FAILURE() << failure.Description();
            continue;
        }
        total += converted.size();
        // With no cell converted, the saved file must be byte-for-byte what it was before.
        if (converted.empty()) {
            EXPECT_EQ(testing_support::ReadFile(path), before) << "nothing was converted, yet the file changed";
            continue;
        }
        {
            // A fresh application reopens the saved file, so each converted cell's number is read
            // from disk, not from memory.
            auto app = hostClass.CreateObject();
            auto book = app->Workbooks().Open(path);
            std::map<std::string, std::shared_ptr<host::Worksheet>> sheets;
            for (const auto& sheet : book->Worksheets()) {
                sheets[sheet->Name()] = sheet;
            }
            for (const Converted& cell : converted) {
                EXPECT_EQ(sheets[cell.sheet]->Cells(cell.row, cell.column).Stored().number, cell.after);
            }
            app->Quit();
        }
        auto oldEntries = testing_support::ReadZip(original);
        auto newEntries = testing_support::ReadZip(path);
        // Pointers into newEntries stay valid because newEntries is not changed after this loop.
        std::map<std::string, const testing_support::Entry*> kept;
        for (const auto& entry : newEntries) {
            kept[entry.name] = &entry;
        }
        // Names of old entries that survive, in their old order; the new archive must list exactly
        // these, in this order.
        std::vector<std::string> order;
        for (const auto& before : oldEntries) {
            auto found = kept.find(before.name);
            if (found == kept.end()) {
                // Only the index of a changed sheet and the calculation chain may go.
                EXPECT_TRUE(before.name.find("binaryIndex") != std::string::npos ||
                            before.name.find("calcChain") != std::string::npos)
                    << before.name << " was removed";
                continue;
            }
            order.push_back(before.name);
            const auto& after = *found->second;
            if (after.raw == before.raw) {
                continue;
            }
            // In a changed sheet part, each old cell whose record is gone or differs must now be a
            // real-number record with the same style, and all bytes outside those records must be
            // unchanged.
            if (before.name.rfind("xl/worksheets/sheet", 0) == 0) {
                host::xlsb::SheetPart oldPart(before.data, {SIZE_MAX, SIZE_MAX});
                host::xlsb::SheetPart newPart(after.data, {SIZE_MAX, SIZE_MAX});
                std::set<Key> cells;
                oldPart.ForEach({1, 1, host::kMaxRows, host::kMaxColumns}, [&](uint32_t index) {
                    const auto& entry = oldPart.Entry(index);
                    std::optional<uint32_t> other = newPart.Find(static_cast<int32_t>(entry.row), entry.column);
                    // The old and new records of one cell are compared byte for byte at their own
                    // positions, since records before them may have changed size.
                    if (!other || before.data.compare(entry.begin, entry.end - entry.begin, after.data,
                                                      newPart.Entry(*other).begin,
                                                      newPart.Entry(*other).end - newPart.Entry(*other).begin) != 0) {
                        cells.insert({static_cast<int32_t>(entry.row), entry.column});
                        EXPECT_TRUE(other && newPart.Entry(*other).type == host::xlsb::rt::kCellReal &&
                                    newPart.Entry(*other).style == entry.style);
                    }
                });
                // Equal counts show that the conversion neither adds cells nor drops them.
                EXPECT_EQ(oldPart.CellCount(), newPart.CellCount());
                // Both skeletons cut the same keys, so they match only when the changed cells were
                // the sole difference.
                EXPECT_EQ(Skeleton(after.data, cells), Skeleton(before.data, cells)) << before.name;
            } else if (before.name == "xl/workbook.bin") {
                // Only the request to recalculate on load: one bit of one byte.
                ASSERT_EQ(after.data.size(), before.data.size());
                // The only difference allowed sets bit 0 of one byte: 0x10 may become 0x11; a byte
                // that already had the bit set stays equal and is not counted.
                size_t differing = 0;
                for (size_t i = 0; i < before.data.size(); ++i) {
                    if (before.data[i] != after.data[i]) {
                        ++differing;
                        EXPECT_EQ(static_cast<uint8_t>(before.data[i]) | 1, static_cast<uint8_t>(after.data[i]));
                    }
                }
                EXPECT_EQ(differing, 1u);
            } else if (before.name.find(".rels") != std::string::npos || before.name == "[Content_Types].xml") {
                // Entries naming removed parts went; nothing else.
                EXPECT_LT(after.data.size(), before.data.size()) << before.name;
                // A relationships part may not keep both a binaryIndex and a calcChain reference;
                // the content-types part is exempt from this check.
                EXPECT_TRUE(after.data.find("binaryIndex") == std::string::npos ||
                            after.data.find("calcChain") == std::string::npos || before.name == "[Content_Types].xml")
                    << before.name;
            } else {
                // Any other part whose bytes changed fails the test.
                ADD_FAILURE() << before.name << " changed";
            }
        }
        std::vector<std::string> newOrder;
        for (const auto& entry : newEntries) {
            newOrder.push_back(entry.name);
        }
        EXPECT_EQ(newOrder, order) << "entries were added or reordered";
    }
    std::printf("converted %zu cells over %zu files\n", total, files.size());
    // The whole corpus must yield more than 50 converted cells, so a run that converts almost
    // nothing fails.
    EXPECT_GT(total, 50u);
}

// The same workbook saved as .xlsx by the application reads the same, sheet for sheet and cell for
// cell, displayed text included.
TEST_F(XlsbCorpus, ReadsAsItsXlsxTwin) {
    std::string corpus = QUORVANE_CORPUS_DIR;
    for (const auto& [binary, xml] : std::vector<std::pair<std::string, std::string>>{
             {"binary/calamine__any_sheets.xlsb", "calamine__any_sheets.xlsx"},
             {"binary/calamine__issues.xlsb", "calamine__issues.xlsx"}}) {
        SCOPED_TRACE(binary);
        auto app = hostClass.CreateObject();
        auto xlsb = app->Workbooks().Open(corpus + "/" + binary);
        auto xlsx = app->Workbooks().Open(corpus + "/" + xml);
        auto sheets = xlsb->Worksheets();
        auto twins = xlsx->Worksheets();
        ASSERT_EQ(sheets.size(), twins.size());
        // The twins were saved separately: their tabs may lie in another order.
        std::map<std::string, std::shared_ptr<host::Worksheet>> twinByName;
        for (const auto& twin : twins) {
            twinByName[twin->Name()] = twin;
        }
        // Sheets are matched by name rather than by position, so tab order does not matter.
        for (size_t i = 0; i < sheets.size(); ++i) {
            ASSERT_TRUE(twinByName.count(sheets[i]->Name())) << sheets[i]->Name();
            // One line per present cell: address, stored kind as an integer, "f" for a formula,
            // number, stored text and displayed text; std::to_string prints six decimals, so
            // numbers that differ only beyond that compare equal.
            auto cellsOf = [](host::Worksheet& sheet) {
                std::vector<std::string> cells;
                sheet.ForEachPresentCell({1, 1, host::kMaxRows, host::kMaxColumns}, [&](host::Cell& cell) {
                    host::StoredValue stored = cell.Stored();
                    cells.push_back(host::ColumnLetters(cell.Column()) + std::to_string(cell.Row()) + " " +
                                    std::to_string(static_cast<int>(stored.kind)) + (stored.formula ? "f " : " ") +
                                    std::to_string(stored.number) + " " + stored.text + " | " + cell.Text());
                });
                return cells;
            };
            EXPECT_EQ(cellsOf(*sheets[i]), cellsOf(*twinByName[sheets[i]->Name()])) << sheets[i]->Name();
        }
        app->Quit();
    }
}

// LibreOffice converts each file before and after to .xlsx in one run, and openpyxl compares the
// two: the converted cells hold the converted numbers (on the 15 digits LibreOffice writes),
// everything else is as it was.
TEST_F(XlsbCorpus, LibreOfficeReadsTheConvertedNumbersBack) {
    // std::system returns 0 only when the shell finds soffice on the PATH.
    ASSERT_EQ(std::system("command -v soffice >/dev/null"), 0)
        << "LibreOffice is needed (scripts/setup-debian installs libreoffice-calc-nogui)";
    std::string files;
    std::map<std::string, std::string> lists;
    for (const std::string& name : kReadBack) {
        std::string base = fs::path(name).filename().string();
        // The untouched original is copied as before-<name> so that one soffice run converts both
        // states of each file.
        std::string before = folder / ("before-" + base);
        fs::copy_file(std::string(QUORVANE_CORPUS_DIR) + "/" + name, before);
        std::string path = Copy(name);
        std::vector<Converted> converted = ConvertAndSave(path);
        EXPECT_FALSE(converted.empty()) << name;
        // One line per converted cell: sheet, row, column and the shortest text of its new number,
        // separated by tabs.
        std::string list = folder / (base + ".tsv");
        std::ofstream out(list);
        for (const Converted& cell : converted) {
            out << cell.sheet << '\t' << cell.row << '\t' << cell.column << '\t' << host::ShortestText(cell.after)
                << '\n';
        }
        // Keyed by stem, so the check below can find both before-<stem>.xlsx and <stem>.xlsx in
        // the output folder.
        lists[fs::path(base).stem().string()] = list;
        files += " '" + before + "' '" + path + "'";
    }
    std::string outdir = folder / "libreoffice";
    std::string log = folder / "soffice.log";
    // A profile folder inside the temp folder keeps the run from using or changing the user's
    // LibreOffice profile; the output goes to a log that is shown when the command fails.
    std::string command = "soffice --headless -env:UserInstallation=file://" + std::string(folder / "profile") +
                          " --convert-to xlsx --outdir '" + outdir + "'" + files + " > '" + log + "' 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << testing_support::ReadFile(log);
    std::string script = std::string(QUORVANE_SOURCE_DIR) + "/tests/host/xlsx/check_with_openpyxl.py";
    for (const auto& [stem, list] : lists) {
        SCOPED_TRACE(stem);
        std::string report = folder / (stem + ".txt");
        std::string check = "/usr/bin/python3 '" + script + "' '" + outdir + "/before-" + stem + ".xlsx' '" + outdir +
                            "/" + stem + ".xlsx' '" + list + "' 15 > '" + report + "' 2>&1";
        // The script's output goes to a report file that is shown when the check fails.
        EXPECT_EQ(std::system(check.c_str()), 0) << testing_support::ReadFile(report);
    }
}

}  // namespace
