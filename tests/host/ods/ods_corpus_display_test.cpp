// Every cell of the corpus's .ods files shows what LibreOffice shows and what the file stores as
// the cell's text (text:p). What LibreOffice showed was written down once by
// make_corpus_display.py into corpus_display.tsv, so this runs without LibreOffice.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "host/file_host/file_host.h"
#include "support/corpus.h"
#include "support/temp_folder.h"
#include "support/test_files.h"

namespace {

namespace fs = std::filesystem;

// One cell's expected text twice over: what LibreOffice showed (fixture column 4) and what the
// file stores as text:p (column 5), both already unescaped.
struct Expected {
    std::string libreOffice;
    std::string stored;
};

// file, sheet, cell (A1) -> what it shows elsewhere
using Cells = std::map<std::tuple<std::string, std::string, std::string>, Expected>;

// Cells where the program knowingly shows something else than LibreOffice or the stored text.
struct KnownDifference {
    const char* file;
    const char* sheet;
    const char* cell;
    const char* reason;
};

// Each entry excuses one cell in both directions. It lets a listed cell differ, and it makes the
// test fail if that cell agrees, so no entry can outlive its reason.
constexpr KnownDifference kKnownDifferences[] = {
    {"calamine__covered.ods", "sheet1", "A3",
     "a covered cell, hidden under the merged A2:A3: on screen it shows nothing; LibreOffice's CSV writes the hidden "
     "value"},
    {"calamine__richtext_issue.ods", "issue6", "A4",
     "a boolean in a French style: the program shows TRUE and FALSE in English, as it does in every format"},
};

// Linear scan that needs file, sheet and cell all to match exactly; nullptr when the cell is not
// listed.
const KnownDifference* FindKnown(const std::string& file, const std::string& sheet, const std::string& cell) {
    for (const KnownDifference& known : kKnownDifferences) {
        if (file == known.file && sheet == known.sheet && cell == known.cell) {
            return &known;
        }
    }
    return nullptr;
}

// A backslash followed by t or n becomes a tab or a newline, and any other escaped character
// stands for itself, so "a\tb" gives a, tab, b and "\\" gives one backslash. A lone backslash at
// the very end is kept.
std::string Unescaped(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size()) {
            char next = text[++i];
            out += next == 't' ? '\t' : next == 'n' ? '\n' : next;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::string FixturePath() {
    return std::string(QUORVANE_SOURCE_DIR) + "/tests/host/ods/corpus_display.tsv";
}

// Blank lines and lines starting with '#' are skipped. A file that cannot be opened yields an
// empty map, which the test's first assertion catches.
Cells ReadFixture() {
    std::ifstream in(FixturePath());
    Cells cells;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') {
            continue;
        }
        std::vector<std::string> fields;
        std::stringstream split(line);
        for (std::string field; std::getline(split, field, '\t');) {
            fields.push_back(field);
        }
        // Pads a short line with empty fields and drops extra ones. A line with only four fields,
        // such as "f.ods<TAB>Sheet1<TAB>A1<TAB>1", gets an empty stored text. A repeated key keeps
        // its last line.
        fields.resize(5);
        cells[{fields[0], fields[1], fields[2]}] = {Unescaped(fields[3]), Unescaped(fields[4])};
    }
    return cells;
}

TEST(OdsCorpusDisplay, EveryCellShowsWhatLibreOfficeShowsAndTheFileStores) {
    const Cells expected = ReadFixture();
    // The lower bound turns a missing or truncated fixture into a failure rather than a test that
    // compares nothing.
    ASSERT_GT(expected.size(), 100u) << "the fixture is missing: " << FixturePath();
    // Every .ods file of the corpus but the two it refuses (ods_corpus_test.cpp says why).
    std::set<std::string> files;
    for (const std::string& corpusName : testing_support::CorpusFiles({".ods"})) {
        std::string name = fs::path(corpusName).filename().string();
        if (name != "calamine__pass_protected.ods" && name != "calamine__issue_594_dos.ods") {
            files.insert(name);
        }
    }
    // Checks that enough of the corpus was found, so the test cannot pass over an almost empty
    // list.
    ASSERT_GE(files.size(), 9u);
    testing_support::TempFolder folder;
    host::FileHost hostClass;
    size_t compared = 0;
    std::set<std::tuple<std::string, std::string, std::string>> seen;
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        std::string path = folder / file;
        // Opening a copy in the temporary folder leaves the corpus file untouched.
        fs::copy_file(std::string(QUORVANE_CORPUS_DIR) + "/binary/" + file, path);
        auto app = hostClass.CreateObject();
        for (const auto& sheet : app->Workbooks().Open(path)->Worksheets()) {
            sheet->ForEachPresentCell({1, 1, host::kMaxRows, host::kMaxColumns}, [&](host::Cell& cell) {
                std::string address = host::ColumnLetters(cell.Column()) + std::to_string(cell.Row());
                auto key = std::make_tuple(file, sheet->Name(), address);
                seen.insert(key);
                auto found = expected.find(key);
                const KnownDifference* known = FindKnown(file, sheet->Name(), address);
                std::string shown = cell.Text();
                // A cell the program shows but the fixture lacks is only allowed when it is listed
                // as a known difference.
                if (found == expected.end()) {
                    EXPECT_TRUE(known) << sheet->Name() << "!" << address << " shows \"" << shown
                                       << "\", but neither LibreOffice nor the file shows anything there";
                    return;
                }
                ++compared;
                // A cell counts as the same only when its text equals both LibreOffice's text and
                // the stored text.
                bool same = shown == found->second.libreOffice && shown == found->second.stored;
                EXPECT_TRUE(same || known)
                    << sheet->Name() << "!" << address << " shows \"" << shown << "\"; LibreOffice shows \""
                    << found->second.libreOffice << "\", the file stores \"" << found->second.stored << "\"";
                EXPECT_FALSE(same && known) << sheet->Name() << "!" << address << " is listed as a difference";
            });
        }
        app->Quit();
    }
    // The reverse direction covers fixture cells the program never visited. Entries whose two
    // texts are both empty are skipped, since an absent cell shows nothing anyway.
    for (const auto& [key, cell] : expected) {
        if (!seen.count(key) && !(cell.libreOffice.empty() && cell.stored.empty())) {
            EXPECT_TRUE(FindKnown(std::get<0>(key), std::get<1>(key), std::get<2>(key)))
                << std::get<0>(key) << " " << std::get<1>(key) << "!" << std::get<2>(key) << ": LibreOffice shows \""
                << cell.libreOffice << "\", the file stores \"" << cell.stored << "\", the program has no cell";
        }
    }
    std::printf("compared %zu cells\n", compared);
}

}  // namespace
