// Round trips over the real .ods files of the shared corpus: every file converts or is refused
// with its reason; after converting, every entry but content.xml is byte-identical and content.xml
// differs only in the converted cells; LibreOffice reads back the converted numbers and everything
// else as it was, with formulas over converted cells recalculated.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>

#include "convert/catalogue.h"
#include "convert/range_conversion.h"
#include "host/file_host/file_host.h"
#include "host/ods/content_part.h"
#include "host/ods/libreoffice.h"
#include "host/ods/ods_book_writer.h"
#include "support/corpus.h"
#include "support/temp_folder.h"
#include "support/test_files.h"

namespace {

namespace fs = std::filesystem;

// File name mapped to a phrase that the failure's description must contain when opening that file
// is refused.
const std::map<std::string, std::string> kRefused = {
    {"calamine__pass_protected.ods", "is password-protected"},
    // 10^18 cells: refused at once rather than walked.
    {"calamine__issue_594_dos.ods", "past the sheet's last row"},
};

// One converted cell: the sheet's index in opening order, the 1-based row and column, and the
// number written.
struct Converted {
    size_t sheet;
    int32_t row;
    int32_t column;
    double after;
};

// content.xml with the markup of the runs holding these cells cut out.
std::string Skeleton(const std::string& xml, const std::vector<Converted>& cells) {
    host::ods::ContentPart part(xml);
    std::set<uint32_t> runs;
    for (const Converted& cell : cells) {
        // The cell must sit in a run of the original markup, not in one added during conversion,
        // or there is nothing to cut out.
        std::optional<host::ods::Position> at = part.Find(cell.sheet, cell.row, cell.column);
        EXPECT_TRUE(at && at->cell != host::ods::Position::kAdded) << "cell vanished";
        if (at) {
            // The set merges converted cells that share a run, such as two cells of a repeated
            // run, and orders the runs by index. The cutting loop relies on higher-indexed runs
            // starting later in the text.
            runs.insert(at->cell);
        }
    }
    std::string out;
    size_t position = 0;
    for (uint32_t run : runs) {
        const host::ods::CellRun& entry = part.Run(run);
        // Each cut run becomes "#". The old and new skeletons are then equal only if everything
        // outside the converted runs is byte-identical, however the new numbers are written.
        out += xml.substr(position, entry.start - position) + "#";
        position = entry.start + entry.length;
    }
    return out + xml.substr(position);
}

class OdsCorpus : public ::testing::Test {
protected:
    testing_support::TempFolder folder;
    host::FileHost hostClass;

    // The first pass records sheet names in order and every formula cell before converting, so
    // later checks can exempt recalculated cells. The callback finds a cell's sheet index through
    // the address of cell.sheet, so it relies on that being the same object Worksheets() returned.
    std::vector<Converted> ConvertAndSave(const std::string& path, std::vector<std::string>* sheets,
                                          std::set<std::tuple<size_t, int32_t, int32_t>>* formulas) {
        std::vector<Converted> converted;
        auto app = hostClass.CreateObject();
        auto book = app->Workbooks().Open(path);
        std::map<const host::Worksheet*, size_t> index;
        for (const auto& sheet : book->Worksheets()) {
            index[sheet.get()] = sheets->size();
            sheets->push_back(sheet->Name());
            sheet->ForEachPresentCell({1, 1, host::kMaxRows, host::kMaxColumns}, [&](host::Cell& cell) {
                if (cell.Stored().formula) {
                    formulas->insert({index[sheet.get()], cell.Row(), cell.Column()});
                }
            });
        }
        // The conversion is fixed to "Inch To Centimeter" with the en-US number locale, and each
        // converted cell is recorded through the callback.
        convert::RangeConversion conversion(
            [] { return convert::IndexOfLabel("Inch To Centimeter"); }, host::NumberLocale::EnUs(),
            [&](const convert::ConvertedCell& cell) {
                converted.push_back({index[&cell.sheet], cell.row, cell.column, cell.after});
            });
        conversion.ConvertEntireWorkbook(*book);
        book->Save();
        app->Quit();
        return converted;
    }
};

TEST_F(OdsCorpus, EveryFileConvertsOrIsRefusedAndOnlyConvertedCellsChange) {
    // All lie in binary/; named here by their file names.
    std::vector<std::string> names;
    for (const std::string& name : testing_support::CorpusFiles({".ods"})) {
        names.push_back(fs::path(name).filename().string());
    }
    ASSERT_GE(names.size(), 11u) << "the corpus is missing from " << QUORVANE_CORPUS_DIR;
    std::vector<std::string> originals, results;
    struct Outcome {
        std::string name;
        std::vector<std::string> sheets;
        std::vector<Converted> converted;
        std::set<std::tuple<size_t, int32_t, int32_t>> formulas;
    };
    std::vector<Outcome> outcomes;
    size_t total = 0;
    fs::create_directories(folder / "lo");
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        std::string original = std::string(QUORVANE_CORPUS_DIR) + "/binary/" + name;
        std::string path = folder / ("conv_" + name);
        // The corpus file is copied under a conv_ name and made writable so Save can replace it,
        // while the original stays untouched for comparison.
        fs::copy_file(original, path, fs::copy_options::overwrite_existing);
        fs::permissions(path, fs::perms::owner_write, fs::perm_options::add);
        std::string before = testing_support::ReadFile(path);
        auto refused = kRefused.find(name);
        // A refused file must throw host::Failure naming both the reason and the quoted copy's
        // file name, and the file must be left byte for byte as it was.
        if (refused != kRefused.end()) {
            auto app = hostClass.CreateObject();
            try {
                app->Workbooks().Open(path);
                ADD_FAILURE() << "was opened";
            } catch (const host::Failure& failure) {
                EXPECT_NE(failure.Description().find(refused->second), std::string::npos) << failure.Description();
                EXPECT_NE(failure.Description().find("conv_" + name + "\""), std::string::npos);
            }
            app->Quit();
            EXPECT_EQ(testing_support::ReadFile(path), before);
            continue;
        }
        Outcome outcome{name, {}, {}, {}};
        try {
            outcome.converted = ConvertAndSave(path, &outcome.sheets, &outcome.formulas);
        } catch (const host::Failure& failure) {
            ADD_FAILURE() << failure.Description();
            continue;
        }
        total += outcome.converted.size();
        // When nothing was converted, Save must not have touched the file at all.
        if (outcome.converted.empty()) {
            EXPECT_EQ(testing_support::ReadFile(path), before) << "nothing was converted, yet the file changed";
            continue;
        }
        auto oldEntries = testing_support::ReadZip(original);
        auto newEntries = testing_support::ReadZip(path);
        // Entries must match in number and order. mimetype must come first and be stored
        // uncompressed, which shows as its raw bytes equalling its data.
        ASSERT_EQ(oldEntries.size(), newEntries.size());
        EXPECT_EQ(newEntries[0].name, "mimetype");
        EXPECT_EQ(newEntries[0].raw, newEntries[0].data) << "mimetype is not stored";
        for (size_t i = 0; i < oldEntries.size(); ++i) {
            EXPECT_EQ(newEntries[i].name, oldEntries[i].name);
            if (oldEntries[i].name == "content.xml") {
                EXPECT_EQ(Skeleton(newEntries[i].data, outcome.converted),
                          Skeleton(oldEntries[i].data, outcome.converted));
            } else {
                // Other entries are compared as raw, still compressed bytes, so even recompressing
                // an unchanged entry counts as a change.
                EXPECT_EQ(newEntries[i].raw, oldEntries[i].raw) << oldEntries[i].name << " changed";
            }
        }
        auto app = hostClass.CreateObject();
        // Reopening the saved file must give back exactly the numbers that conversion reported.
        auto sheets = app->Workbooks().Open(path)->Worksheets();
        for (const Converted& cell : outcome.converted) {
            EXPECT_EQ(sheets[cell.sheet]->Cells(cell.row, cell.column).Stored().number, cell.after);
        }
        app->Quit();
        // Copies named orig_ sit beside the conv_ files, so LibreOffice's CSV exports of the pair
        // can be told apart, for example orig_x-Sheet1.csv and conv_x-Sheet1.csv for x.ods.
        fs::copy_file(original, folder / ("orig_" + name), fs::copy_options::overwrite_existing);
        originals.push_back(folder / ("orig_" + name));
        results.push_back(path);
        outcomes.push_back(std::move(outcome));
    }
    EXPECT_GT(total, 0u);
    std::printf("converted %zu cells over %zu files\n", total, names.size());

    if (!ods_test::HaveLibreOffice()) {
        GTEST_SKIP() << "soffice is not installed (scripts/setup-debian installs it)";
    }
    std::vector<std::string> all = originals;
    all.insert(all.end(), results.begin(), results.end());
    // Every original and converted file is exported in one call, into folder/lo with its own
    // profile folder.
    ASSERT_TRUE(ods_test::LibreOfficeCsv(all, folder / "lo", folder / "profile"));
    size_t checkedCells = 0;
    for (const Outcome& outcome : outcomes) {
        SCOPED_TRACE(outcome.name);
        std::string stem = fs::path(outcome.name).stem().string();
        for (size_t sheet = 0; sheet < outcome.sheets.size(); ++sheet) {
            std::string beforeCsv = folder / ("lo/orig_" + stem + "-" + outcome.sheets[sheet] + ".csv");
            std::string afterCsv = folder / ("lo/conv_" + stem + "-" + outcome.sheets[sheet] + ".csv");
            ASSERT_TRUE(fs::exists(beforeCsv) && fs::exists(afterCsv)) << afterCsv;
            auto before = ods_test::ReadCsv(beforeCsv);
            auto after = ods_test::ReadCsv(afterCsv);
            // The converted cells of this sheet, keyed by 1-based row and column, with the numbers
            // they should read back as.
            std::map<std::pair<int32_t, int32_t>, double> changed;
            for (const Converted& cell : outcome.converted) {
                if (cell.sheet == sheet) {
                    changed[{cell.row, cell.column}] = cell.after;
                }
            }
            ASSERT_EQ(after.size(), before.size()) << outcome.sheets[sheet];
            checkedCells += changed.size();
            for (size_t r = 0; r < after.size(); ++r) {
                // The loop walks to the longer of the two rows, and a missing field counts as "".
                // CSV row r and column c are taken as sheet cell (r+1, c+1).
                for (size_t c = 0; c < std::max(after[r].size(), before[r].size()); ++c) {
                    std::string now = c < after[r].size() ? after[r][c] : "";
                    std::string then = c < before[r].size() ? before[r][c] : "";
                    auto key = std::make_pair(static_cast<int32_t>(r + 1), static_cast<int32_t>(c + 1));
                    // A converted cell is parsed and compared exactly as a number. Formula cells
                    // recorded before conversion are exempt because they may be recalculated.
                    // Every other cell must read back the same text.
                    if (auto found = changed.find(key); found != changed.end()) {
                        EXPECT_EQ(std::stod(now), found->second) << outcome.sheets[sheet] << " row " << r + 1;
                    } else if (!outcome.formulas.count({sheet, key.first, key.second})) {
                        EXPECT_EQ(now, then) << outcome.sheets[sheet] << " row " << r + 1 << " column " << c + 1;
                    }
                }
            }
        }
    }
    // Sums each sheet's converted positions. This equals total only when every converted cell
    // landed in a checked sheet and no two share a position.
    EXPECT_EQ(checkedCells, total) << "LibreOffice did not read back every converted cell";
}

}  // namespace
