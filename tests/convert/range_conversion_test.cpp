/*
 * Tests convert::RangeConversion against the in-memory host: which cells it converts, in what
 * order, how a failure ends it, and that spreading sheets or row bands over several threads tells
 * the observer and saves exactly what one thread does. RangeConversionTest builds a conversion
 * whose selector counts its reads and whose observer records each converted cell's address. Open
 * stores a MemoryBook and opens it through a fresh application, and Saved reads a cell back after
 * Save. SheetsSideBySide runs each book on one thread and then several, and compares the outcomes.
 * Its selector holds the calling thread until a helper has started, so threads really overlap.
 */
#include "convert/range_conversion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>

#include "host/memory/memory_host.h"

namespace {

using namespace host::memory;
using convert::RangeConversion;

// With this selector a stored 10 becomes 25.4, so each number is multiplied by 2.54.
constexpr int kInchToCentimeter = 0;

class RangeConversionTest : public ::testing::Test {
protected:
    MemoryHost host;
    // Handed back on every selector call; tests change it before converting to pick another
    // conversion, or one outside the catalogue.
    int selector = kInchToCentimeter;
    // The tests expect one read per cell that shows a number, even when the selector names no
    // conversion, and none when no cell shows a number.
    int selectorReads = 0;
    // Filled in the order the observer is told, so tests can check the visiting order.
    std::vector<std::string> converted;  // "Sheet!B3"

    // The first callback is the selector and the last is the observer, which builds each address
    // from the sheet name, the column letters and the row.
    RangeConversion Conversion() {
        return RangeConversion(
            [this] {
                ++selectorReads;
                return selector;
            },
            host::NumberLocale::EnUs(),
            [this](const convert::ConvertedCell& cell) {
                converted.push_back(cell.sheet.Name() + "!" + host::ColumnLetters(cell.column) +
                                    std::to_string(cell.row));
            });
    }

    // Whatever was stored at the path is replaced, and the application object is kept in m_app for
    // the rest of the test.
    std::shared_ptr<host::Workbook> Open(const MemoryBook& book) {
        host.Store().Put("/b.xlsx", book);
        m_app = host.CreateObject();
        return m_app->Workbooks().Open("/b.xlsx");
    }

    // The stored number of a cell of the saved workbook.
    const MemoryCell& Saved(const std::string& sheet, int32_t row, int32_t column) {
        // Fetched again on every call so the result reflects the latest Save. The returned
        // reference points into m_saved and stays valid only until the next call.
        m_saved = host.Store().Get("/b.xlsx");
        for (const auto& candidate : m_saved->sheets) {
            if (candidate.name == sheet) {
                if (const MemoryCell* cell = candidate.Find(row, column)) {
                    return *cell;
                }
            }
        }
        // A missing sheet or cell throws, so the expectation fails the test.
        throw std::runtime_error("no such cell");
    }

private:
    std::shared_ptr<host::Application> m_app;
    std::optional<MemoryBook> m_saved;
};

// The stored value is converted, not the shown text: the cell holding 2.6 but showing "3" becomes
// 2.6 × 2.54. Text that reads as a number ("0042", " 12.5 ", "1,234") is written back as a number,
// as the kind check on B2 shows.
TEST_F(RangeConversionTest, ConvertsWhatShowsANumberFromTheStoredValue) {
    MemoryBook book;
    book.Sheet("S")
        .Set(1, 1, MemoryCell::Number(10))
        .Set(1, 2, MemoryCell::Number(-10))
        .Set(2, 1, MemoryCell::Number(2.6, FixedDecimals(0)))  // shows "3", holds 2.6
        .Set(2, 2, MemoryCell::Text("0042"))
        .Set(2, 3, MemoryCell::Text(" 12.5 "))
        .Set(3, 1, MemoryCell::Number(1234, Shows("1,234")))
        .Set(3, 2, MemoryCell::Text("1,234"))
        .Set(3, 3, MemoryCell::Number(-5, Shows("($5.00)")));
    auto workbook = Open(book);
    Conversion().ConvertEntireWorkbook(*workbook);
    workbook->Save();

    // 10 × 2.54 = 25.4.
    EXPECT_EQ(Saved("S", 1, 1).stored.number, 25.4);
    EXPECT_EQ(Saved("S", 1, 2).stored.number, -25.4);
    EXPECT_EQ(Saved("S", 2, 1).stored.number, 2.6 * 2.54);
    EXPECT_EQ(Saved("S", 2, 2).stored.number, 42 * 2.54);
    EXPECT_EQ(Saved("S", 2, 2).stored.kind, host::StoredKind::Number);
    EXPECT_EQ(Saved("S", 2, 3).stored.number, 12.5 * 2.54);
    EXPECT_EQ(Saved("S", 3, 1).stored.number, 1234 * 2.54);
    EXPECT_EQ(Saved("S", 3, 2).stored.number, 1234 * 2.54);
    EXPECT_EQ(Saved("S", 3, 3).stored.number, -5 * 2.54);
    // All eight cells show a number, so the selector is read eight times.
    EXPECT_EQ(selectorReads, 8);
}

// Nothing here shows a plain number: text, a date, a percent, a unit, a "####" overflow mark, an
// error, a boolean, a formula and empty text. Nothing is told, the selector is never read, and the
// formula and the date survive the save unchanged.
TEST_F(RangeConversionTest, LeavesEverythingElseAsItIs) {
    MemoryBook book;
    book.Sheet("S")
        .Set(1, 1, MemoryCell::Text("inches"))
        .Set(1, 2, MemoryCell::Number(44197, Shows("2021-01-01")))
        .Set(1, 3, MemoryCell::Number(0.5, Shows("50%")))
        .Set(1, 4, MemoryCell::Number(12, Shows("12 in")))
        .Set(2, 1, MemoryCell::Number(123456, Shows("####")))
        .Set(2, 2, MemoryCell::Error("#N/A"))
        .Set(2, 3, MemoryCell::Boolean(true))
        .Set(2, 4, MemoryCell::Formula(7))
        .Set(3, 1, MemoryCell::Text(""));
    MemoryBook original = book;
    auto workbook = Open(book);
    Conversion().ConvertEntireWorkbook(*workbook);
    EXPECT_TRUE(converted.empty());
    EXPECT_EQ(selectorReads, 0);
    workbook->Save();
    EXPECT_TRUE(Saved("S", 2, 4).stored.formula);
    EXPECT_EQ(Saved("S", 2, 4).stored.number, 7);
    EXPECT_EQ(Saved("S", 1, 2).stored.number, 44197);
}

// activeSheet is zero-based, so 2 is "Two". The active-sheet run converts only that sheet. The
// entire workbook skips the chart sheet and visits the worksheets in tab order, and each sheet's
// cells row by row.
TEST_F(RangeConversionTest, EntireWorkbookConvertsEveryWorksheetAndActiveSheetOnlyTheActiveOne) {
    MemoryBook book;
    book.Sheet("One").Set(1, 1, MemoryCell::Number(1));
    book.Sheet("Chart").isWorksheet = false;
    book.Sheet("Two").Set(3, 2, MemoryCell::Number(2)).Set(5, 4, MemoryCell::Number(3));
    book.activeSheet = 2;
    auto workbook = Open(book);
    Conversion().ConvertActiveSheet(*workbook);
    EXPECT_EQ(converted, (std::vector<std::string>{"Two!B3", "Two!D5"}));
    converted.clear();
    Conversion().ConvertEntireWorkbook(*workbook);
    EXPECT_EQ(converted, (std::vector<std::string>{"One!A1", "Two!B3", "Two!D5"}));
}

// Here index 1 is the chart sheet: nothing is converted, and no failure is raised.
TEST_F(RangeConversionTest, ActiveChartSheetConvertsNothing) {
    MemoryBook book;
    book.Sheet("One").Set(1, 1, MemoryCell::Number(1));
    book.Sheet("Chart").isWorksheet = false;
    book.activeSheet = 1;
    auto workbook = Open(book);
    Conversion().ConvertActiveSheet(*workbook);
    EXPECT_TRUE(converted.empty());
}

// Rows 4 to 8, columns A to D, hold row × 10 + column. A range reaching kMaxRows in column A is
// clipped to the used rows 4 to 8. A block below the used range yields nothing.
TEST_F(RangeConversionTest, BlockVisitsRowByRowAndClipsWholeColumns) {
    MemoryBook book;
    MemorySheet& sheet = book.Sheet("S");
    for (int32_t row = 4; row <= 8; ++row) {
        for (int32_t column = 1; column <= 4; ++column) {
            sheet.Set(row, column, MemoryCell::Number(row * 10 + column));
        }
    }
    auto workbook = Open(book);
    auto ws = workbook->Worksheets()[0];
    // The rectangle is {first row, first column, last row, last column}: B5:C7, visited across
    // each row before the next.
    Conversion().ConvertBlock(host::Range(ws, {5, 2, 7, 3}));
    EXPECT_EQ(converted, (std::vector<std::string>{"S!B5", "S!C5", "S!B6", "S!C6", "S!B7", "S!C7"}));

    converted.clear();
    Conversion().ConvertBlock(host::Range(ws, {1, 1, host::kMaxRows, 1}));  // column A
    EXPECT_EQ(converted, (std::vector<std::string>{"S!A4", "S!A5", "S!A6", "S!A7", "S!A8"}));

    converted.clear();
    Conversion().ConvertBlock(host::Range(ws, {9, 1, 20, 20}));  // below the used range
    EXPECT_TRUE(converted.empty());
}

// Sparse cells as far as the last cell are each visited. Column 9000 is "MHD": 13 × 676 + 8 × 26 +
// 4 = 9000.
TEST_F(RangeConversionTest, SparseSheetReachingXfd1048576Converts) {
    MemoryBook book;
    book.Sheet("Far")
        .Set(1, 1, MemoryCell::Number(1))
        .Set(700000, 9000, MemoryCell::Number(2))
        .Set(host::kMaxRows, host::kMaxColumns, MemoryCell::Number(3));
    auto workbook = Open(book);
    Conversion().ConvertEntireWorkbook(*workbook);
    EXPECT_EQ(converted, (std::vector<std::string>{"Far!A1", "Far!MHD700000", "Far!XFD1048576"}));
}

// A selector of -1 names no conversion. Both cells stay as they are and nothing is told, yet the
// selector is read once for each of the two numeric cells.
TEST_F(RangeConversionTest, SelectorOutsideTheCatalogueChangesNothing) {
    MemoryBook book;
    book.Sheet("S").Set(1, 1, MemoryCell::Number(10)).Set(2, 2, MemoryCell::Number(20));
    auto workbook = Open(book);
    selector = -1;
    Conversion().ConvertEntireWorkbook(*workbook);
    EXPECT_TRUE(converted.empty());
    EXPECT_EQ(selectorReads, 2);
}

// Under selector 12, A2's 1.7e308 overflows. The failure keeps number 6 and gains the sheet and
// cell in its description, and A1, converted before it, has already been told. The second run
// fails on a write injected at A3, after A1 and A2.
TEST_F(RangeConversionTest, FailureEndsTheConversionNamingSheetAndCell) {
    MemoryBook book;
    book.Sheet("S")
        .Set(1, 1, MemoryCell::Number(1))
        .Set(2, 1, MemoryCell::Number(1.7e308))
        .Set(3, 1, MemoryCell::Number(3));
    auto workbook = Open(book);
    selector = 12;  // Mile To Feet
    try {
        Conversion().ConvertEntireWorkbook(*workbook);
        FAIL() << "no failure";
    } catch (const host::Failure& failure) {
        EXPECT_EQ(failure.Number(), 6);
        EXPECT_EQ(failure.Description(), "Overflow (sheet \"S\", cell A2)");
    }
    EXPECT_EQ(converted, (std::vector<std::string>{"S!A1"}));

    // A small value replaces the overflowing one, so the second run fails only at the injected
    // write.
    book.Sheet("S").Set(2, 1, MemoryCell::Number(2));
    host.Store().FailWrite("/b.xlsx", "S", 3, 1, host::Failure(1004, "The cell is locked."));
    // Open stores the edited book afresh, so the second run starts from unconverted values.
    auto again = Open(book);
    selector = 0;
    converted.clear();
    EXPECT_THROW(Conversion().ConvertEntireWorkbook(*again), host::Failure);
    EXPECT_EQ(converted, (std::vector<std::string>{"S!A1", "S!A2"}));
}

// A workbook whose sheets may not be shared: the memory host's, answering no.
class OneThreadAtATime : public host::Workbook {
public:
    explicit OneThreadAtATime(std::shared_ptr<host::Workbook> book) : m_book(std::move(book)) {}
    std::string FullName() const override { return m_book->FullName(); }
    std::vector<std::shared_ptr<host::Worksheet>> Worksheets() override { return m_book->Worksheets(); }
    std::shared_ptr<host::Worksheet> ActiveSheet() override { return m_book->ActiveSheet(); }
    void Save() override { m_book->Save(); }
    void SaveCopyAs(const std::string& path) override { m_book->SaveCopyAs(path); }

private:
    // Each override forwards to this workbook. The wrapper's type alone is what keeps the sheets
    // to one thread.
    std::shared_ptr<host::Workbook> m_book;
};

// The sheets of an entire workbook converted on several threads: the caller is told the same as
// on one.
class SheetsSideBySide : public ::testing::Test {
protected:
    // One run's observable result. Two runs are compared field by field.
    struct Outcome {
        std::vector<std::string> told;   // "Sheet!B3 1>2.54", as the observer was told
        std::string failure;             // the failure's description; empty when none
        std::vector<std::string> saved;  // every number of the saved workbook; empty after a failure
    };

    // A workbook of sheets "S1", "S2", ... with cells[i] cells in four columns, numbers and a word
    // now and then.
    static MemoryBook Book(const std::vector<int>& cells) {
        MemoryBook book;
        for (size_t s = 0; s < cells.size(); ++s) {
            MemorySheet& sheet = book.Sheet("S" + std::to_string(s + 1));
            for (int i = 0; i < cells[s]; ++i) {
                // Cell i goes to row i/4+1, column i%4+1, so 10 cells fill rows 1 and 2 and row
                // 3's A and B. Every seventh cell from i = 3 is text. The other cells hold i plus
                // half the sheet index, so sheets differ.
                sheet.Set(i / 4 + 1, i % 4 + 1,
                          i % 7 == 3 ? MemoryCell::Text("word") : MemoryCell::Number(i + 0.5 * static_cast<double>(s)));
            }
        }
        return book;
    }

    // Converts book on threads threads; writes to column A of the rows failing names (sheet index,
    // row) fail. With shareSheets false the workbook keeps its sheets to one thread at a time, so
    // that only the rows of a long sheet are shared.
    Outcome Run(const MemoryBook& book, const std::vector<std::pair<int, int32_t>>& failing, size_t threads,
                bool shareSheets = true) {
        // A fresh host per run, so runs share no stored book or injected failures.
        MemoryHost host;
        host.Store().Put("/b.xls", book);
        // Sheet indexes are zero-based, so index 0 fails writes on "S1".
        for (auto [sheet, row] : failing) {
            host.Store().FailWrite("/b.xls", "S" + std::to_string(sheet + 1), row, 1,
                                   host::Failure(1004, "The cell is locked."));
        }
        auto app = host.CreateObject();
        std::shared_ptr<host::Workbook> workbook = app->Workbooks().Open("/b.xls");
        if (!shareSheets) {
            workbook = std::make_shared<OneThreadAtATime>(workbook);
        }
        Outcome outcome;
        // The calling thread's first cell waits for another thread to convert a sheet or band, so
        // that they are converted side by side however late helpers start.
        std::mutex mutex;
        std::condition_variable helping;
        bool helped = false;
        auto rows = [](const MemorySheet& sheet) {
            return sheet.cells.empty() ? 0 : sheet.cells.rbegin()->first.first;
        };
        // True when a helper will get work. With shared sheets that needs two sheets with cells;
        // otherwise some sheet must reach two bands of kRowsPerBand rows.
        bool shared = shareSheets ? std::count_if(book.sheets.begin(), book.sheets.end(),
                                                  [](const MemorySheet& sheet) { return !sheet.cells.empty(); }) > 1
                                  : std::any_of(book.sheets.begin(), book.sheets.end(), [&](const MemorySheet& sheet) {
                                        return rows(sheet) >= 2 * RangeConversion::kRowsPerBand;
                                    });
        // When no helper can get work, waiting starts as done, so the caller never waits for a
        // thread that will not come.
        bool waited = threads < 2 || !shared;
        const std::thread::id caller = std::this_thread::get_id();
        // A helper's call marks helped and wakes the caller. The caller waits once, at its first
        // cell, for up to ten seconds, so helpers have begun before it could finish alone.
        auto selector = [&] {
            std::unique_lock lock(mutex);
            if (std::this_thread::get_id() != caller) {
                helped = true;
                helping.notify_all();
            } else if (!waited) {
                waited = true;
                helping.wait_for(lock, std::chrono::seconds(10), [&] { return helped; });
            }
            return kInchToCentimeter;
        };
        // before and after go through std::to_string, so the told values are compared to six
        // decimal places.
        RangeConversion conversion(selector, host::NumberLocale::EnUs(), [&](const convert::ConvertedCell& cell) {
            outcome.told.push_back(cell.sheet.Name() + "!" + host::ColumnLetters(cell.column) +
                                   std::to_string(cell.row) + " " + std::to_string(cell.before) + ">" +
                                   std::to_string(cell.after));
        });
        conversion.SetSheetThreads(threads);
        try {
            conversion.ConvertEntireWorkbook(*workbook);
        } catch (const host::Failure& failure) {
            // The run returns before saving, so saved stays empty after a failure.
            outcome.failure = failure.Description();
            return outcome;
        }
        workbook->Save();
        // Every stored number, sheet by sheet in the store's cell order, so outcomes match only
        // when every value does.
        std::optional<MemoryBook> saved = host.Store().Get("/b.xls");
        for (const MemorySheet& sheet : saved->sheets) {
            for (const auto& [position, cell] : sheet.cells) {
                outcome.saved.push_back(sheet.name + " " + std::to_string(cell.stored.number));
            }
        }
        return outcome;
    }
};

// Each case runs first on one thread. Its failure must be the expected text, and it tells nothing
// exactly when every sheet is empty. Runs on 2, 3 and 8 threads must then match it in failure,
// told cells and order, and saved numbers. The reported failure is the first in tab order, not in
// time.
TEST_F(SheetsSideBySide, TheCallerIsToldTheSameCellsInTheSameOrderAndTheSameFirstFailure) {
    struct Case {
        const char* name;
        std::vector<int> cells;                        // per sheet
        std::vector<std::pair<int, int32_t>> failing;  // (sheet index, row)
        std::string failure;                           // expected; empty when none
    };
    const std::vector<Case> cases = {
        {"sheets with cells", {3000, 2000, 1000}, {}, ""},
        {"empty sheets around and between", {0, 1500, 0, 0, 1500, 10, 0}, {}, ""},
        {"one sheet with cells among empty ones", {0, 800, 0}, {}, ""},
        {"no sheet with cells", {0, 0}, {}, ""},
        {"a sheet of more cells than its thread keeps in one piece", {100, 70000}, {}, ""},
        {"the first sheet fails", {2000, 2000, 2000}, {{0, 300}}, "The cell is locked. (sheet \"S1\", cell A300)"},
        {"a middle sheet fails", {2000, 2000, 2000}, {{1, 100}}, "The cell is locked. (sheet \"S2\", cell A100)"},
        {"the last sheet fails at its first cell",
         {2000, 2000, 2000},
         {{2, 1}},
         "The cell is locked. (sheet \"S3\", cell A1)"},
        {"two fail: the first in tab order, though the other fails sooner",
         {2000, 0, 2000, 2000},
         {{2, 450}, {3, 1}},
         "The cell is locked. (sheet \"S3\", cell A450)"},
        {"two fail: the earlier sheet's failure comes later in it",
         {2000, 2000},
         {{0, 480}, {1, 2}},
         "The cell is locked. (sheet \"S1\", cell A480)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryBook book = Book(c.cells);
        Outcome alone = Run(book, c.failing, 1);
        EXPECT_EQ(alone.failure, c.failure);
        // The count of empty sheets equals the sheet count only when every sheet is empty.
        EXPECT_EQ(alone.told.empty(), std::count(c.cells.begin(), c.cells.end(), 0) == std::ssize(c.cells));
        for (size_t threads : {2, 3, 8}) {
            SCOPED_TRACE(threads);
            Outcome shared = Run(book, c.failing, threads);
            EXPECT_EQ(shared.failure, alone.failure);
            EXPECT_TRUE(shared.told == alone.told) << shared.told.size() << " cells told, not " << alone.told.size();
            EXPECT_TRUE(shared.saved == alone.saved);
        }
    }
}

// The workbook is wrapped, so only a long sheet's rows are spread over threads. With 9,000 rows in
// two bands of 4,500, row 4400 lies in the first band and row 4600 in the second, and the first
// band's failure must win. Row 6000 of 13,000 rows lies in the middle of three bands.
TEST_F(SheetsSideBySide, TheRowsOfALongSheetAreSharedAndTheCallerIsToldTheSameAsOnOneThread) {
    struct Case {
        const char* name;
        std::vector<int> cells;                        // per sheet, four to a row
        std::vector<std::pair<int, int32_t>> failing;  // (sheet index, row)
        std::string failure;                           // expected; empty when none
    };
    // 36,000 cells are two bands of 4,500 rows; 52,000 are three of 4,333 and 4,334.
    const std::vector<Case> cases = {
        {"one long sheet", {36000}, {}, ""},
        {"long sheets among short and empty ones", {40000, 100, 0, 33000}, {}, ""},
        {"a sheet of three bands", {52000}, {}, ""},
        {"the first band fails", {36000}, {{0, 100}}, "The cell is locked. (sheet \"S1\", cell A100)"},
        {"a later band fails", {36000}, {{0, 5000}}, "The cell is locked. (sheet \"S1\", cell A5000)"},
        {"the middle of three bands fails", {52000}, {{0, 6000}}, "The cell is locked. (sheet \"S1\", cell A6000)"},
        {"two bands fail: the first in sheet order, though the other fails sooner",
         {36000},
         {{0, 4400}, {0, 4600}},
         "The cell is locked. (sheet \"S1\", cell A4400)"},
        {"a short sheet after a long one fails",
         {36000, 100},
         {{1, 20}},
         "The cell is locked. (sheet \"S2\", cell A20)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryBook book = Book(c.cells);
        // Both the single and the multi-thread runs keep sheets unshared, so only the thread count
        // differs.
        Outcome alone = Run(book, c.failing, 1, false);
        EXPECT_EQ(alone.failure, c.failure);
        for (size_t threads : {2, 3, 8}) {
            SCOPED_TRACE(threads);
            Outcome shared = Run(book, c.failing, threads, false);
            EXPECT_EQ(shared.failure, alone.failure);
            EXPECT_TRUE(shared.told == alone.told) << shared.told.size() << " cells told, not " << alone.told.size();
            EXPECT_TRUE(shared.saved == alone.saved);
        }
    }
}

// Threads are used only after SetSheetThreads raises the count and only on a workbook that allows
// sharing. The observer is called on the calling thread every time.
TEST_F(SheetsSideBySide, SheetsAreSharedOnlyWhereTheWorkbookAllowsAndTheObserverStaysOnTheCallingThread) {
    MemoryHost host;
    host.Store().Put("/b.xls", Book({400, 400, 400}));
    auto app = host.CreateObject();
    std::mutex mutex;
    std::condition_variable seen;
    std::set<std::thread::id> selectorThreads;
    bool waitForAnother = false;
    std::set<std::thread::id> observerThreads;
    RangeConversion conversion(
        [&] {
            std::unique_lock lock(mutex);
            selectorThreads.insert(std::this_thread::get_id());
            seen.notify_all();
            // Held until another thread converts a sheet too, so that both are seen at work.
            if (waitForAnother) {
                seen.wait_for(lock, std::chrono::seconds(10), [&] { return selectorThreads.size() > 1; });
            }
            return kInchToCentimeter;
        },
        host::NumberLocale::EnUs(),
        [&](const convert::ConvertedCell&) { observerThreads.insert(std::this_thread::get_id()); });
    const std::set<std::thread::id> caller = {std::this_thread::get_id()};

    conversion.ConvertEntireWorkbook(*app->Workbooks().Open("/b.xls"));  // one thread by default
    EXPECT_EQ(selectorThreads, caller);

    conversion.SetSheetThreads(4);
    OneThreadAtATime unshared(app->Workbooks().Open("/b.xls"));
    // Four threads are allowed, but the wrapper keeps every selector call on the caller.
    conversion.ConvertEntireWorkbook(unshared);
    EXPECT_EQ(selectorThreads, caller);

    waitForAnother = true;
    conversion.ConvertEntireWorkbook(*app->Workbooks().Open("/b.xls"));
    // selectorThreads is never cleared, so it accumulates over all three runs.
    EXPECT_GT(selectorThreads.size(), 1u);
    EXPECT_EQ(observerThreads, caller);
}

}  // namespace
