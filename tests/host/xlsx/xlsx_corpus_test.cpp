// Round trips over the shared corpus of real workbooks: every file opens or is refused clearly;
// converting every sheet and saving changes the converted cells' bytes and nothing else; an
// independent reader (openpyxl) sees the converted numbers and everything else as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include "host/file_host/file_host.h"
#include "host/text/number_text.h"
#include "host/whole_book_conversion.h"
#include "host/xlsx/worksheet_part.h"
#include "host/xlsx/xlsx_book_writer.h"
#include "support/corpus.h"
#include "support/temp_folder.h"
#include "support/test_files.h"

namespace {

namespace fs = std::filesystem;

// The files that must be refused, and what the refusal says.
const std::map<std::string, std::string> kRefused = {
    {"poi__protected_passtika.xlsx", "password-protected"},
    {"poi__clusterfuzz-testcase-minimized-XLSX2CSVFuzzer-5636439151607808.xlsx", "is damaged"},
    {"poi__crash-274d6342e4842d61be0fb48eaadad6208ae767ae.xlsx", "is damaged"},
    {"poi__xlsx-corrupted.xlsx", "is damaged"},
};

// Read again by openpyxl; small enough to keep the run short, varied enough to matter.
const std::set<std::string> kCrossChecked = {
    "calamine__pivots.xlsx",
    "poi__49273.xlsx",
    "poi__FormulaEvalTestData_Copy.xlsx",
    "poi__simple-monthly-budget.xlsx",
    "xlsxwriter__cond_format07.xlsx",
    "xlnt__18_formulae.xlsx",
    "poi__mv-calculator-final-2-20-2013.xlsm",
};

using corpus_test::Converted;

using Key = std::pair<int32_t, int32_t>;

// The sheet XML with the converted cells' markup cut out: equal before and after when nothing
// else changed.
std::string Skeleton(const std::string& xml, const std::set<Key>& cells) {
    // Each listed cell is looked up in the parsed part and its markup span is replaced by a single
    // "#". Sorting the cuts by start lets the copy run front to back: "abcXYdef" with the cut (3,
    // 2) becomes "abc#def".
    host::xlsx::WorksheetPart part(xml, {SIZE_MAX, SIZE_MAX, false});
    std::vector<std::pair<uint32_t, uint32_t>> cuts;
    for (const Key& key : cells) {
        std::optional<uint32_t> index = part.Find(key.first, key.second);
        // A cell that cannot be found is reported and its markup stays in the skeleton.
        EXPECT_TRUE(index) << "cell vanished";
        if (index) {
            cuts.emplace_back(part.Entry(*index).start, part.Entry(*index).length);
        }
    }
    std::sort(cuts.begin(), cuts.end());
    std::string out;
    size_t position = 0;
    for (const auto& [start, length] : cuts) {
        out += xml.substr(position, start - position) + "#";
        position = start + length;
    }
    return out + xml.substr(position);
}

class XlsxCorpus : public corpus_test::CorpusTest {};

TEST_F(XlsxCorpus, EveryFileOpensOrIsRefusedAndConvertsCellsOnly) {
    // .xlsb and .xls files have tests of their own (tests/host/xlsb/, tests/host/xls/).
    std::vector<std::string> files = testing_support::CorpusFiles({".xlsx", ".xlsm"});
    // Fewer than 50 matching files is taken to mean the corpus folder is absent.
    ASSERT_GE(files.size(), 50u) << "the corpus is missing from " << QUORVANE_CORPUS_DIR;
    size_t total = 0;
    for (const std::string& name : files) {
        SCOPED_TRACE(name);
        std::string original = std::string(QUORVANE_CORPUS_DIR) + "/" + name;
        // Conversion works on a copy, so the corpus file stays as it was for the part comparison
        // below.
        std::string path = testing_support::CopyFromCorpus(folder.Path(), name);
        std::string before = testing_support::ReadFile(path);
        auto refused = kRefused.find(name);
        if (refused != kRefused.end()) {
            corpus_test::ExpectRefused(hostClass, path, refused->second);
            continue;
        }
        std::vector<Converted> converted;
        // A Failure on a file not listed in kRefused fails the test, and the loop moves on to the
        // next file.
        try {
            converted = ConvertAndSave(path);
        } catch (const host::Failure& failure) {
            ADD_FAILURE() << failure.Description();
            continue;
        }
        total += converted.size();
        // When nothing was converted, the saved file must be byte for byte the same as before.
        if (converted.empty()) {
            EXPECT_EQ(testing_support::ReadFile(path), before) << "nothing was converted, yet the file changed";
            continue;
        }
        // Which parts hold which sheets: read back through the host's own view of the package.
        auto oldEntries = testing_support::ReadZip(original);
        auto newEntries = testing_support::ReadZip(path);
        // Entries are compared by index below, so the saved package must keep both the count and
        // the order of entries.
        ASSERT_EQ(oldEntries.size(), newEntries.size());
        std::map<std::string, std::set<Key>> cellsByPart;
        {
            // The saved file is reopened through the host and each converted cell must read back
            // its new number; the scope ends with Quit before the parts are compared.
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
        std::set<std::string> convertedSheets;
        for (const Converted& cell : converted) {
            convertedSheets.insert(cell.sheet);
        }
        // Only two kinds of part may differ: worksheets, checked cell by cell, and the workbook
        // part, only by the recalculation request; any other changed part fails.
        for (size_t i = 0; i < oldEntries.size(); ++i) {
            const auto& before = oldEntries[i];
            const auto& after = newEntries[i];
            EXPECT_EQ(after.name, before.name);
            if (after.raw == before.raw) {
                continue;
            }
            // An rfind at position 0 is a prefix test on the part name.
            if (before.name.rfind("xl/worksheets/", 0) == 0) {
                // Which cells of this part were converted: those whose text differs between the
                // two parses; the skeletons then must match exactly.
                host::xlsx::WorksheetPart oldPart(before.data, {SIZE_MAX, SIZE_MAX, false});
                host::xlsx::WorksheetPart newPart(after.data, {SIZE_MAX, SIZE_MAX, false});
                std::set<Key> cells;
                // Every cell of the old part is visited over the full sheet range. It counts as
                // converted when it is missing from the new part or its markup bytes differ, and
                // such a cell must still exist, hold a number and keep its style.
                oldPart.ForEach({1, 1, host::kMaxRows, host::kMaxColumns}, [&](uint32_t index) {
                    const auto& entry = oldPart.Entry(index);
                    std::optional<uint32_t> other = newPart.Find(static_cast<int32_t>(entry.row), entry.column);
                    if (!other || before.data.compare(entry.start, entry.length, after.data,
                                                      newPart.Entry(*other).start, newPart.Entry(*other).length) != 0) {
                        cells.insert({static_cast<int32_t>(entry.row), entry.column});
                        EXPECT_TRUE(other && newPart.Entry(*other).kind == host::xlsx::CellKind::Number &&
                                    newPart.Entry(*other).style == entry.style);
                    }
                });
                // With the converted cells cut out of both versions, the remaining bytes must be
                // identical.
                EXPECT_EQ(Skeleton(after.data, cells), Skeleton(before.data, cells)) << before.name;
                cellsByPart[before.name] = cells;
            } else if (before.name.find("workbook.xml") != std::string::npos &&
                       before.name.find("rels") == std::string::npos) {
                // At most one occurrence of each is removed: either a whole new calcPr element or
                // the attribute added to an existing one. What remains must equal the old workbook
                // part.
                std::string stripped = after.data;
                for (const std::string& added :
                     {std::string("<calcPr fullCalcOnLoad=\"1\"/>"), std::string(" fullCalcOnLoad=\"1\"")}) {
                    size_t at = stripped.find(added);
                    if (at != std::string::npos) {
                        stripped.erase(at, added.size());
                    }
                }
                EXPECT_EQ(stripped, before.data) << "the workbook part changed beyond the recalculation request";
            } else {
                ADD_FAILURE() << before.name << " changed";
            }
        }
        // Sums the converted cells found across all worksheet parts of this file.
        size_t changedCells = 0;
        for (const auto& [part, cells] : cellsByPart) {
            changedCells += cells.size();
        }
        // A conversion may give a cell the number it had (0 stays 0), which changes no byte.
        EXPECT_LE(changedCells, converted.size());
    }
    // Prints a summary of the whole run.
    std::printf("converted %zu cells over %zu files\n", total, files.size());
}

TEST_F(XlsxCorpus, SheetsActiveTabAndUsedRangeComeFromTheFileItself) {
    std::string corpus = QUORVANE_CORPUS_DIR;
    auto app = hostClass.CreateObject();
    // Hidden and very hidden worksheets count; the chart sheet does not.
    auto book = app->Workbooks().Open(corpus + "/calamine__any_sheets.xlsx");
    std::vector<std::string> names;
    for (const auto& sheet : book->Worksheets()) {
        names.push_back(sheet->Name());
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Visible", "Hidden", "VeryHidden"}));
    ASSERT_NE(book->ActiveSheet(), nullptr);
    EXPECT_EQ(book->ActiveSheet()->Name(), "Visible");
    // A stale dimension ("A1") does not hide the cells.
    auto stale = app->Workbooks().Open(corpus + "/poi__64667.xlsx");
    EXPECT_EQ(stale->Worksheets()[0]->UsedRange().Address(), "A1:G5");
    app->Quit();

    // The active tab counts every sheet; a chart sheet there is no active worksheet.
    for (const auto& [tab, active] : std::vector<std::pair<int, std::string>>{{2, "VeryHidden"}, {3, ""}}) {
        testing_support::Parts parts;
        for (auto& entry : testing_support::ReadZip(corpus + "/calamine__any_sheets.xlsx")) {
            if (entry.name == "xl/workbook.xml") {
                // Adding 14, the length of "<workbookView ", puts the new attribute right after
                // the element name.
                size_t at = entry.data.find("<workbookView ") + 14;
                entry.data.insert(at, "activeTab=\"" + std::to_string(tab) + "\" ");
            }
            parts.emplace_back(entry.name, entry.data);
        }
        std::string path = folder / ("tab" + std::to_string(tab) + ".xlsx");
        testing_support::WriteZip(path, parts);
        // Each pass opens its file in a new application, since the previous one has quit.
        app = hostClass.CreateObject();
        auto sheet = app->Workbooks().Open(path)->ActiveSheet();
        // A null active sheet is compared as an empty name.
        EXPECT_EQ(sheet ? sheet->Name() : std::string(), active);
        app->Quit();
    }
}

TEST_F(XlsxCorpus, AnIndependentReaderSeesTheConvertedNumbers) {
    // An empty result means that no Python with openpyxl was found.
    std::string python = corpus_test::PythonWith("openpyxl");
    ASSERT_FALSE(python.empty()) << "python3 with openpyxl is needed (scripts/setup-debian installs it)";
    std::string script = std::string(QUORVANE_SOURCE_DIR) + "/tests/host/xlsx/check_with_openpyxl.py";
    for (const std::string& name : kCrossChecked) {
        SCOPED_TRACE(name);
        std::string original = std::string(QUORVANE_CORPUS_DIR) + "/" + name;
        std::string path = folder / name;
        // Owner write permission is added so that the copy can be saved even when the corpus file
        // is read-only.
        fs::copy_file(original, path, fs::copy_options::overwrite_existing);
        fs::permissions(path, fs::perms::owner_write, fs::perm_options::add);
        std::vector<Converted> converted = ConvertAndSave(path);
        EXPECT_FALSE(converted.empty());
        // The list has one line per converted cell, with sheet, row, column and new number in
        // shortest text, separated by tabs.
        std::string list = folder / (name + ".tsv");
        {
            std::ofstream out(list);
            for (const Converted& cell : converted) {
                out << cell.sheet << '\t' << cell.row << '\t' << cell.column << '\t' << host::ShortestText(cell.after)
                    << '\n';
            }
        }
        std::string report = folder / (name + ".txt");
        // The paths are single-quoted for the shell, and the script's output and errors go to the
        // report, which is shown on failure.
        std::string command =
            python + " " + script + " '" + original + "' '" + path + "' '" + list + "' > '" + report + "' 2>&1";
        int status = std::system(command.c_str());
        EXPECT_EQ(status, 0) << testing_support::ReadFile(report);
    }
}

}  // namespace
