// The window end to end on real workbooks: its own host of workbook files and settings file (in a
// temporary config folder), scripted prompts, and copies of the sample workbooks and of corpus books
// of every format. Each file is read back through a fresh host to see which cells changed, and the
// zip entries of an .xlsx are compared to see which parts the save rewrote.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <numeric>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "app/form1.h"
#include "convert/catalogue.h"
#include "convert/numeric_text.h"
#include "host/file_host/file_host.h"
#include "host/xlsx/xlsx_book_writer.h"
#include "samples/sample_files.h"
#include "support/file_size_limit.h"
#include "support/scripted_prompts.h"
#include "support/test_files.h"

namespace {

namespace fs = std::filesystem;
using testing_support::Names;
using testing_support::ReadFile;
using Texts = std::vector<std::string>;
using Entries = std::vector<testing_support::Entry>;

const fs::path kCorpus = QUORVANE_CORPUS_DIR;
const fs::path kSamples = fs::path(QUORVANE_SOURCE_DIR) / "Samples";
const host::NumberLocale kLocale = host::NumberLocale::EnUs();

// What a fresh host reads of a workbook.
struct CellState {
    host::StoredValue stored;
    std::string text;

    bool operator==(const CellState& other) const {
        return stored.kind == other.stored.kind && stored.formula == other.stored.formula &&
               stored.number == other.stored.number && stored.text == other.stored.text && text == other.text;
    }
};
struct SheetState {
    std::string name;
    std::map<std::pair<int32_t, int32_t>, CellState> cells;
};
struct BookState {
    std::vector<SheetState> sheets;
    std::string activeSheet;
    size_t ActiveIndex() const {
        for (size_t i = 0; i < sheets.size(); ++i) {
            if (sheets[i].name == activeSheet) {
                return i;
            }
        }
        return sheets.size();
    }
};

BookState ReadBook(const fs::path& path) {
    host::FileHost host({}, host::OpenOptions::WithLocale(kLocale));
    std::shared_ptr<host::Application> instance = host.CreateObject();
    std::shared_ptr<host::Workbook> book = instance->Workbooks().Open(path.string());
    BookState state;
    for (const auto& sheet : book->Worksheets()) {
        SheetState& read = state.sheets.emplace_back();
        read.name = sheet->Name();
        if (std::optional<host::Rect> used = sheet->UsedRect()) {
            sheet->ForEachPresentCell(*used, [&](host::Cell& cell) {
                read.cells[{cell.Row(), cell.Column()}] = {cell.Stored(), cell.Text()};
            });
        }
    }
    if (std::shared_ptr<host::Worksheet> active = book->ActiveSheet()) {
        state.activeSheet = active->Name();
    }
    instance->Quit();
    return state;
}

std::string Describe(const CellState& cell) {
    const char* kinds[] = {"empty", "number", "text", "boolean", "error"};
    return std::string(kinds[static_cast<int>(cell.stored.kind)]) + (cell.stored.formula ? " formula" : "") + " " +
           std::to_string(cell.stored.number) + " \"" + cell.stored.text + "\" shown \"" + cell.text + "\"";
}

using InScope = std::function<bool(size_t sheet, int32_t row, int32_t column)>;
bool Everywhere(size_t, int32_t, int32_t) {
    return true;
}

// Every cell in scope that showed a number and held no formula holds the converted number; every
// other cell is as it was. Answers the number of cells converted on each sheet.
std::vector<int> ExpectConverted(const BookState& before, const BookState& after, const std::string& conversion,
                                 const InScope& inScope = Everywhere) {
    int index = convert::IndexOfLabel(conversion);
    std::vector<int> converted(before.sheets.size(), 0);
    EXPECT_EQ(after.activeSheet, before.activeSheet);
    if (after.sheets.size() != before.sheets.size()) {
        ADD_FAILURE() << "sheets: " << before.sheets.size() << " became " << after.sheets.size();
        return converted;
    }
    for (size_t i = 0; i < before.sheets.size(); ++i) {
        const SheetState& was = before.sheets[i];
        const SheetState& now = after.sheets[i];
        EXPECT_EQ(now.name, was.name);
        EXPECT_EQ(now.cells.size(), was.cells.size()) << was.name;
        for (const auto& [at, cell] : was.cells) {
            std::string where = was.name + "!" + host::ColumnLetters(at.second) + std::to_string(at.first);
            auto found = now.cells.find(at);
            if (found == now.cells.end()) {
                ADD_FAILURE() << where << " is gone";
                continue;
            }
            const CellState& result = found->second;
            std::optional<double> shown;
            bool convertible =
                inScope(i, at.first, at.second) && !cell.stored.formula &&
                (cell.stored.kind == host::StoredKind::Number || cell.stored.kind == host::StoredKind::Text) &&
                (shown = convert::ReadShownNumber(cell.text, kLocale));
            if (!convertible) {
                EXPECT_EQ(result, cell) << where << ": " << Describe(cell) << " became " << Describe(result);
                continue;
            }
            double from = cell.stored.kind == host::StoredKind::Number ? cell.stored.number : *shown;
            EXPECT_EQ(result.stored.kind, host::StoredKind::Number) << where;
            EXPECT_FALSE(result.stored.formula) << where;
            EXPECT_EQ(result.stored.number, *convert::ConvertNumber(index, from)) << where << " was " << Describe(cell);
            ++converted[i];
        }
    }
    return converted;
}

// The formulas of a sheet part, as written.
Texts Formulas(const std::string& sheetXml) {
    static const std::regex formula("<f\\b[^>]*(/>|>[^<]*</f>)");
    Texts found;
    for (auto it = std::sregex_iterator(sheetXml.begin(), sheetXml.end(), formula); it != std::sregex_iterator();
         ++it) {
        found.push_back(it->str());
    }
    return found;
}

// The workbook part without the request to recalculate on opening that a save adds to a workbook
// holding formulas.
std::string WithoutRecalculation(std::string xml) {
    for (const std::string& added :
         {std::string("<calcPr fullCalcOnLoad=\"1\"/>"), std::string(" fullCalcOnLoad=\"1\"")}) {
        if (size_t at = xml.find(added); at != std::string::npos) {
            return xml.erase(at, added.size());
        }
    }
    return xml;
}

// The save rewrote the worksheet parts of the sheets with converted cells, keeping every formula, and
// at most asked for recalculation in the workbook part; every other entry is stored byte for byte as
// it was, and the entries keep their order.
void ExpectOnlyConvertedSheetsRewritten(const Entries& before, const Entries& after,
                                        const std::vector<int>& convertedBySheet) {
    Texts namesBefore, namesAfter;
    for (const auto& entry : before) {
        namesBefore.push_back(entry.name);
    }
    for (const auto& entry : after) {
        namesAfter.push_back(entry.name);
    }
    ASSERT_EQ(namesAfter, namesBefore);
    size_t rewrittenSheets = 0;
    for (size_t i = 0; i < before.size(); ++i) {
        const std::string& name = before[i].name;
        if (before[i].raw == after[i].raw) {
            continue;
        }
        if (name.rfind("xl/worksheets/", 0) == 0 && name.find('/', 14) == std::string::npos) {
            ++rewrittenSheets;
            EXPECT_EQ(Formulas(after[i].data), Formulas(before[i].data)) << name;
        } else if (name == "xl/workbook.xml") {
            EXPECT_EQ(WithoutRecalculation(after[i].data), before[i].data);
        } else {
            ADD_FAILURE() << name << " was rewritten";
        }
    }
    size_t sheetsWithConversions = 0;
    for (int count : convertedBySheet) {
        sheetsWithConversions += count > 0;
    }
    EXPECT_EQ(rewrittenSheets, sheetsWithConversions);
}

class RealFiles : public ::testing::Test {
protected:
    QTemporaryDir work;
    testing_support::ScriptedPrompts prompts;
    std::vector<QUrl> opened;
    std::unique_ptr<app::Form1> form;

    void SetUp() override {
        ASSERT_TRUE(work.isValid());
        m_configHome = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(QString::fromStdString(Folder("config").string())));
    }
    void TearDown() override {
        form.reset();
        qputenv("XDG_CONFIG_HOME", m_configHome);
    }

    fs::path Folder(const std::string& name) {
        fs::path folder = fs::path(work.path().toStdString()) / name;
        fs::create_directories(folder);
        return folder;
    }
    fs::path CopyInto(const fs::path& source, const std::string& folder) {
        fs::path target = Folder(folder) / source.filename();
        fs::copy_file(source, target);
        // The corpus is read-only; its copies are the user's own files.
        fs::permissions(target, fs::perms::owner_write, fs::perm_options::add);
        return target;
    }

    // The window with its own host, settings file and program folder (unless given one); only the
    // prompts are scripted, and the home page is never drawn.
    void Load(const fs::path& programFolder = {}) {
        app::Form1Parts parts;
        parts.prompts = &prompts;
        parts.programFolder = QString::fromStdString(programFolder.string());
        parts.homePageDraw = [] { return 1; };
        parts.openUrl = [this](const QUrl& url) { opened.push_back(url); };
        parts.numberLocale = kLocale;
        parts.endProgram = [] {};
        form = std::make_unique<app::Form1>(std::move(parts));
        ASSERT_TRUE(form->Form_Load());
    }

    // Lists the files, picks the conversion and scope as a user would and presses "Start Converting".
    void Convert(const std::vector<fs::path>& files, const std::string& conversion, const char* scopeOption) {
        form->FileList()->Clear();
        for (const fs::path& file : files) {
            form->FileList()->Append(file.string());
        }
        auto* combo = form->findChild<QComboBox*>("Combo1");
        int position = combo->findText(QString::fromStdString(conversion));
        ASSERT_GE(position, 0) << conversion;
        combo->setCurrentIndex(position);
        form->findChild<QRadioButton*>(scopeOption)->click();
        prompts.ClearShown();
        form->findChild<QPushButton*>("PushButton2")->click();
    }

private:
    QByteArray m_configHome;
};

TEST_F(RealFiles, EverySampleConvertsEndToEnd) {
    struct Case {
        std::string file;
        std::string conversion;
        std::string sheet;
        int32_t row, column;  // a number of the sample
        double before, after;
    };
    const Case cases[] = {
        {"Cut list in inches.xlsx", "Inch To Centimeter", "Cut list", 5, 2, 72, 182.88},
        {"Parcel weights in pounds and ounces.xlsx", "Pound To Kilogram", "Parcels", 4, 3, 3, 1.36077711},
        {"Recipe volumes in fluid ounces and quarts.xlsx", "Fluid Ounce To Milliliter", "Tomato soup", 4, 2, 32,
         946.3529504},
        {"Temperatures in Fahrenheit.xlsx", "Fahrenheit To Celcius", "Greenhouse", 4, 2, 58, 130.0 / 9},
    };
    for (const auto& entry : fs::directory_iterator(kSamples)) {
        CopyInto(entry.path(), "program/Samples");
    }
    fs::path program = Folder("program");
    Load(program);
    form->PushButton4_Click();
    EXPECT_EQ(prompts.MessageTexts(), Texts{samples::kOpenSamplesQuestion});
    EXPECT_EQ(static_cast<size_t>(form->FileList()->Count()), std::size(cases)) << "every sample has its case";

    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        fs::path sample = program / "Samples" / c.file;
        BookState before = ReadBook(sample);
        Entries zipBefore = testing_support::ReadZip(sample.string());

        Convert({sample}, c.conversion, "Option3");
        EXPECT_EQ(prompts.MessageTexts(), Texts{"Done."});

        BookState after = ReadBook(sample);
        std::vector<int> converted = ExpectConverted(before, after, c.conversion);
        ExpectOnlyConvertedSheetsRewritten(zipBefore, testing_support::ReadZip(sample.string()), converted);
        // Said outright, beyond the rule above: every date and every formula is as it was.
        static const std::regex date("\\d{4}-\\d{2}-\\d{2}");
        int dates = 0, formulas = 0;
        for (size_t i = 0; i < before.sheets.size() && i < after.sheets.size(); ++i) {
            for (const auto& [at, cell] : before.sheets[i].cells) {
                if (std::regex_match(cell.text, date) || cell.stored.formula) {
                    dates += !cell.stored.formula;
                    formulas += cell.stored.formula;
                    EXPECT_EQ(after.sheets[i].cells[at], cell) << before.sheets[i].name << " " << cell.text;
                }
            }
        }
        EXPECT_GT(dates, 0);
        EXPECT_GT(formulas, 0);

        size_t sheet = 0;
        while (sheet < after.sheets.size() && after.sheets[sheet].name != c.sheet) {
            ++sheet;
        }
        ASSERT_LT(sheet, after.sheets.size()) << c.sheet;
        EXPECT_EQ(before.sheets[sheet].cells.at({c.row, c.column}).stored.number, c.before);
        EXPECT_DOUBLE_EQ(after.sheets[sheet].cells.at({c.row, c.column}).stored.number, c.after);
    }
}

// Corpus books, each with something the save must keep: hidden and chart sheets, tables, a chart
// and a picture, macros, shared and array formulas, booleans and dates; the last two were saved with
// their second sheet active.
const char* const kCorpusBooks[] = {
    "calamine__any_sheets.xlsx", "poi__simple-monthly-budget.xlsx", "xlsxwriter__macro01.xlsm",
    "xlnt__18_formulae.xlsx",    "calamine__table-multiple.xlsx",   "calamine__temperature-table.xlsx",
    "calamine__issues.xlsx",
};

TEST_F(RealFiles, EntireWorkbookThenActiveSheet) {
    std::vector<fs::path> books;
    for (const char* name : kCorpusBooks) {
        books.push_back(CopyInto(kCorpus / name, "books"));
    }
    books.push_back(CopyInto(kSamples / "Parcel weights in pounds and ounces.xlsx", "books"));
    Load();

    struct Run {
        const char* conversion;
        const char* option;
    };
    for (const Run& run : {Run{"Inch To Centimeter", "Option3"}, Run{"Pound To Kilogram", "Option4"}}) {
        SCOPED_TRACE(run.option);
        std::vector<BookState> before;
        std::vector<Entries> zipBefore;
        for (const fs::path& book : books) {
            before.push_back(ReadBook(book));
            zipBefore.push_back(testing_support::ReadZip(book.string()));
        }
        Convert(books, run.conversion, run.option);
        EXPECT_EQ(prompts.MessageTexts(), Texts{"Done."});
        int total = 0;

        for (size_t b = 0; b < books.size(); ++b) {
            SCOPED_TRACE(books[b].filename().string());
            bool activeOnly = std::string(run.option) == "Option4";
            size_t active = before[b].ActiveIndex();
            if (activeOnly) {
                ASSERT_LT(active, before[b].sheets.size());
            }
            std::vector<int> converted =
                ExpectConverted(before[b], ReadBook(books[b]), run.conversion,
                                [&](size_t sheet, int32_t, int32_t) { return !activeOnly || sheet == active; });
            total += std::accumulate(converted.begin(), converted.end(), 0);
            ExpectOnlyConvertedSheetsRewritten(zipBefore[b], testing_support::ReadZip(books[b].string()), converted);
        }
        EXPECT_GT(total, 0);
    }
}

// The format a workbook file is in, told from its container and the names it holds.
std::string FormatOf(const std::string& contents) {
    using namespace std::string_literals;
    if (contents.rfind("\xD0\xCF\x11\xE0", 0) == 0) {
        return contents.find("W\0o\0r\0k\0b\0o\0o\0k\0"s) != std::string::npos ? "biff8" : "biff5";
    }
    if (contents.rfind("PK\x03\x04", 0) == 0) {
        for (const char* part : {"xl/workbook.bin", "xl/workbook.xml", "content.xml"}) {
            if (contents.find(part) != std::string::npos) {
                return part;
            }
        }
    }
    return "unknown";
}

// Every format the window converts, in one list: each file converts as it shows, and is saved in
// the format it was read in, whatever its name says.
TEST_F(RealFiles, EveryFormatConvertsAndKeepsItsFormat) {
    std::vector<fs::path> books;
    for (const char* name :
         {"binary/calamine__any_sheets.xls", "binary/poi__testEXCEL_5.xls", "binary/calamine__any_sheets.xlsb",
          "binary/calamine__any_sheets.ods", "binary/poi__54686_fraction_formats.xls", "binary/calamine__date.ods"}) {
        books.push_back(CopyInto(kCorpus / name, "books"));
    }
    // A real .xlsx that a download named .xls.
    fs::path misnamed = Folder("books") / "download.xls";
    fs::copy_file(kSamples / "Cut list in inches.xlsx", misnamed);
    books.push_back(misnamed);
    std::vector<BookState> before;
    std::vector<std::string> formats;
    for (const fs::path& book : books) {
        before.push_back(ReadBook(book));
        formats.push_back(FormatOf(ReadFile(book)));
    }
    EXPECT_EQ(formats,
              (Texts{"biff8", "biff5", "xl/workbook.bin", "content.xml", "biff8", "content.xml", "xl/workbook.xml"}));
    Load();
    Convert(books, "Inch To Centimeter", "Option3");
    EXPECT_EQ(prompts.MessageTexts(), Texts{"Done."});
    for (size_t b = 0; b < books.size(); ++b) {
        SCOPED_TRACE(books[b].filename().string());
        std::vector<int> converted = ExpectConverted(before[b], ReadBook(books[b]), "Inch To Centimeter");
        EXPECT_GT(std::accumulate(converted.begin(), converted.end(), 0), 0);
        EXPECT_EQ(FormatOf(ReadFile(books[b])), formats[b]);
    }
}

TEST_F(RealFiles, BlockScopeConvertsTheHighlightedBlock) {
    fs::path cutList = CopyInto(kSamples / "Cut list in inches.xlsx", "books");
    fs::path grid = CopyInto(kCorpus / "xlsxwriter__cond_format07.xlsx", "books");
    Load();
    // The lengths, widths and thicknesses of the cut list, not its piece counts; a corner of the grid.
    struct Block {
        std::string sheet;
        host::Rect rect;
    };
    const Block blocks[] = {{"Cut list", {5, 2, 9, 4}}, {"Sheet1", {3, 3, 5, 5}}};
    for (const Block& block : blocks) {
        prompts.QueueRange([block](host::Application& instance) -> std::optional<host::Range> {
            for (const auto& sheet : instance.Workbooks().Item(1)->Worksheets()) {
                if (sheet->Name() == block.sheet) {
                    return host::Range(sheet, block.rect);
                }
            }
            return std::nullopt;
        });
    }
    BookState cutListBefore = ReadBook(cutList);
    BookState gridBefore = ReadBook(grid);
    Convert({cutList, grid}, "Inch To Centimeter", "Option5");

    EXPECT_EQ(prompts.MessageTexts(), Texts{"Done."});
    size_t asked = 0;
    for (const auto& box : prompts.Shown()) {
        asked += box.kind == "range";
    }
    EXPECT_EQ(asked, 2u);
    std::vector<BookState> before = {cutListBefore, gridBefore};
    std::vector<fs::path> files = {cutList, grid};
    for (size_t i = 0; i < files.size(); ++i) {
        SCOPED_TRACE(files[i].filename().string());
        const Block& block = blocks[i];
        std::vector<int> converted = ExpectConverted(
            before[i], ReadBook(files[i]), "Inch To Centimeter", [&](size_t sheet, int32_t r, int32_t c) {
                return before[i].sheets[sheet].name == block.sheet && block.rect.Contains(r, c);
            });
        int expected =
            (block.rect.lastRow - block.rect.firstRow + 1) * (block.rect.lastColumn - block.rect.firstColumn + 1);
        EXPECT_EQ(std::accumulate(converted.begin(), converted.end(), 0), expected)
            << "every cell of the block is a number";
    }
}

TEST_F(RealFiles, AnUnopenableFileIsReportedOnceAndLeftAsItWas) {
    const char* const broken[] = {
        "poi__clusterfuzz-testcase-minimized-XLSX2CSVFuzzer-5636439151607808.xlsx",  // truncated zip
        "poi__crash-274d6342e4842d61be0fb48eaadad6208ae767ae.xlsx",                  // corrupt directory
        "poi__protected_passtika.xlsx",                                              // encrypted
        "binary/poi__password.xls",                                                  // encrypted .xls
    };
    std::vector<fs::path> files;
    for (const char* name : broken) {
        files.push_back(CopyInto(kCorpus / name, "books"));
    }
    fs::path good = CopyInto(kSamples / "Cut list in inches.xlsx", "books");
    files.push_back(good);
    std::set<std::string> folderBefore = Names(Folder("books"));
    BookState goodBefore = ReadBook(good);
    Load();

    Convert(files, "Inch To Centimeter", "Option3");

    Texts texts = prompts.MessageTexts();
    ASSERT_EQ(texts.size(), std::size(broken) + 1) << "one report each, then Done.";
    for (size_t i = 0; i < std::size(broken); ++i) {
        EXPECT_EQ(texts[i].rfind('"' + files[i].string() + '"', 0), 0u) << texts[i];
        EXPECT_NE(texts[i].find("PushButton2_Click at line 114"), std::string::npos) << "opening: " << texts[i];
        EXPECT_EQ(prompts.Shown()[i].title, "Application Error");
        EXPECT_EQ(ReadFile(files[i]), ReadFile(kCorpus / broken[i])) << broken[i];
    }
    EXPECT_EQ(texts.back(), "Done.");
    EXPECT_EQ(Names(Folder("books")), folderBefore) << "nothing left behind";
    ExpectConverted(goodBefore, ReadBook(good), "Inch To Centimeter");
}

// The save cannot write its file: a file size limit of one byte (root is held to it too, where it
// would ignore a read-only folder). The workbook stays as it was and nothing is left beside it.
TEST_F(RealFiles, AFailingSaveLeavesTheFileAsItWas) {
    fs::path sample = CopyInto(kSamples / "Temperatures in Fahrenheit.xlsx", "books");
    std::string original = ReadFile(sample);
    std::set<std::string> folderBefore = Names(Folder("books"));
    Load();

    {
        testing_support::ScopedFileSizeLimit limit(1);
        ASSERT_TRUE(limit.Applied());
        Convert({sample}, "Fahrenheit To Celcius", "Option3");
    }

    Texts texts = prompts.MessageTexts();
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0].rfind('"' + sample.string() + '"', 0), 0u) << texts[0];
    EXPECT_NE(texts[0].find("PushButton2_Click at line 150"), std::string::npos) << "saving: " << texts[0];
    EXPECT_EQ(prompts.Shown()[0].title, "Application Error");
    EXPECT_EQ(texts[1], "Done.");
    EXPECT_EQ(ReadFile(sample), original);
    EXPECT_EQ(Names(Folder("books")), folderBefore) << "nothing left behind";
}

}  // namespace
