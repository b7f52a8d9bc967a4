// The behaviour every spreadsheet host shares, as one typed test suite. A host's test file defines
// a fixture type with:
//   host::HostClass& Host();
//   std::string Make(const BookSpec& spec);      // a workbook the host can open, by path
//   std::string Fingerprint(const std::string& path);  // changes exactly when the file changes
//   std::string Missing();                       // a path that names no workbook
// and, when its sheets are smaller than host::kMaxRows by host::kMaxColumns (.xls: 65536 by 256),
//   static constexpr int32_t kLastRow = ..., kLastColumn = ...;
// and instantiates the suite:
//   INSTANTIATE_TYPED_TEST_SUITE_P(Memory, HostContract, MemoryFixture);
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/contract/host.h"

namespace host_contract {

// One cell a fixture must write into its workbook; row and column are 1-based, as the Num(1, 1,
// ...) cells and the A1 addresses in the tests show.
struct CellSpec {
    enum Kind { Number, Text, Boolean, Formula };
    int32_t row;
    int32_t column;
    Kind kind;
    // Number: the value; Boolean: 1 for true, 0 for false; Formula: the result the cell shows,
    // which Stored must report as its number.
    double number = 0;
    std::string text;  // Text: the text; Formula: the formula, without "="
};

struct SheetSpec {
    std::string name;
    std::vector<CellSpec> cells;
    // A hidden sheet must still be listed among the worksheets, in its place.
    bool hidden = false;
};

struct BookSpec {
    std::vector<SheetSpec> sheets;
    // Index into sheets of the sheet the workbook opens with as active.
    size_t active = 0;
};

inline CellSpec Num(int32_t row, int32_t column, double value) {
    return {row, column, CellSpec::Number, value, {}};
}
inline CellSpec Txt(int32_t row, int32_t column, std::string text) {
    return {row, column, CellSpec::Text, 0, std::move(text)};
}
inline CellSpec Bool(int32_t row, int32_t column, bool value) {
    return {row, column, CellSpec::Boolean, value ? 1.0 : 0.0, {}};
}
// The result is passed along so hosts that do not calculate can still be checked against it.
inline CellSpec Fml(int32_t row, int32_t column, std::string formula, double result) {
    return {row, column, CellSpec::Formula, result, std::move(formula)};
}

// Typed suite run once for each host fixture; every test builds its workbook through the fixture,
// so each host is checked by the same assertions.
template <typename Fixture>
class HostContract : public ::testing::Test {
protected:
    Fixture fixture;

    // The new application goes out through keep so the test can call Quit and check the instance
    // afterwards.
    std::shared_ptr<host::Workbook> Open(const std::string& path, std::shared_ptr<host::Application>* keep) {
        *keep = fixture.Host().CreateObject();
        return (*keep)->Workbooks().Open(path);
    }

    // The last row and column of the fixture's sheets.
    static constexpr int32_t LastRow() {
        // The requires-expression is checked at compile time: a fixture that declares kLastRow has
        // smaller sheets, and one that does not gets kMaxRows.
        if constexpr (requires { Fixture::kLastRow; }) {
            return Fixture::kLastRow;
        } else {
            return host::kMaxRows;
        }
    }
    static constexpr int32_t LastColumn() {
        if constexpr (requires { Fixture::kLastColumn; }) {
            return Fixture::kLastColumn;
        } else {
            return host::kMaxColumns;
        }
    }

    // The second sheet is hidden and the third is active (index 2); the third's cells fill B3:D5,
    // and its formula B3*2 keeps -6, twice the -3 in B3.
    static BookSpec ThreeSheets() {
        return {{{"First", {Num(1, 1, 10), Txt(1, 2, "abc")}},
                 {"Hidden", {Num(2, 2, 2.5)}, true},
                 {"Third", {Num(3, 2, -3), Num(5, 4, 7), Bool(4, 3, true), Fml(3, 3, "B3*2", -6)}}},
                2};
    }
};

TYPED_TEST_SUITE_P(HostContract);
// Helpers of the xlsx tests include this header in programs that test no host.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(HostContract);

// Item is 1-based and returns the very workbook Open gave; sheets come in the order given, the
// hidden one included, and the active sheet follows BookSpec::active.
TYPED_TEST_P(HostContract, OpensIntoWorkbooksAndListsSheetsInTabOrder) {
    std::string path = this->fixture.Make(this->ThreeSheets());
    std::shared_ptr<host::Application> app;
    auto book = this->Open(path, &app);
    EXPECT_EQ(app->DefaultProperty(), "Microsoft Excel");
    EXPECT_EQ(app->Workbooks().Count(), 1);
    EXPECT_EQ(app->Workbooks().Item(1), book);
    EXPECT_EQ(book->FullName(), path);
    std::vector<std::string> names;
    for (const auto& sheet : book->Worksheets()) {
        names.push_back(sheet->Name());
    }
    EXPECT_EQ(names, (std::vector<std::string>{"First", "Hidden", "Third"}));
    ASSERT_NE(book->ActiveSheet(), nullptr);
    EXPECT_EQ(book->ActiveSheet()->Name(), "Third");
    // A created instance is not visible.
    EXPECT_FALSE(app->Visible());
    app->Quit();
}

TYPED_TEST_P(HostContract, UsedRangeCellsAndTexts) {
    std::string path = this->fixture.Make(this->ThreeSheets());
    std::shared_ptr<host::Application> app;
    auto sheet = this->Open(path, &app)->Worksheets()[2];
    host::Range used = sheet->UsedRange();
    // The used range is the bounding box of the present cells B3, C3, C4 and D5; empty cells
    // before them, such as A1, are left out.
    EXPECT_EQ(used.Address(), "B3:D5");
    EXPECT_EQ(used.Rows(used.RowsCount()).Row(), 5);
    EXPECT_EQ(used.Columns(used.ColumnsCount()).Column(), 4);
    EXPECT_EQ(sheet->Cells(3, 2).Text(), "-3");
    EXPECT_EQ(sheet->Cells(4, 3).Text(), "TRUE");
    EXPECT_EQ(sheet->Cells(1, 1).Text(), "");
    EXPECT_EQ(sheet->Cells(3, 2).Worksheet(), sheet);

    // A formula cell reports its kept result as a number and sets formula.
    host::StoredValue formula = sheet->Cells(3, 3).Stored();
    EXPECT_TRUE(formula.formula);
    EXPECT_EQ(formula.kind, host::StoredKind::Number);
    EXPECT_EQ(formula.number, -6);
    EXPECT_EQ(sheet->Cells(4, 3).Stored().kind, host::StoredKind::Boolean);
    // A cell that holds nothing reads as Empty, and its Text is empty.
    EXPECT_EQ(sheet->Cells(9, 9).Stored().kind, host::StoredKind::Empty);

    auto first = app->Workbooks().Item(1)->Worksheets()[0];
    EXPECT_EQ(first->Cells(1, 2).Stored().kind, host::StoredKind::Text);
    EXPECT_EQ(first->Cells(1, 2).Stored().text, "abc");
    EXPECT_EQ(first->Cells(1, 2).Text(), "abc");
    EXPECT_EQ(first->Cells(1, 1).Text(), "10");
    app->Quit();
}

TYPED_TEST_P(HostContract, WalksPresentCellsRowMajorInsideTheBlock) {
    std::string path = this->fixture.Make(this->ThreeSheets());
    std::shared_ptr<host::Application> app;
    auto sheet = this->Open(path, &app)->Worksheets()[2];
    std::vector<std::string> seen;
    // Asked for the whole sheet, the walk visits only present cells, row by row and left to right
    // inside each row.
    sheet->ForEachPresentCell({1, 1, host::kMaxRows, host::kMaxColumns}, [&](host::Cell& cell) {
        seen.push_back(host::ColumnLetters(cell.Column()) + std::to_string(cell.Row()));
    });
    EXPECT_EQ(seen, (std::vector<std::string>{"B3", "C3", "C4", "D5"}));
    seen.clear();
    // Block {3, 3, 5, 3} is column C from row 3 to 5: B3 and D5 lie outside it and C5 holds
    // nothing, which leaves two cells.
    sheet->ForEachPresentCell({3, 3, 5, 3}, [&](host::Cell& cell) {
        seen.push_back(host::ColumnLetters(cell.Column()) + std::to_string(cell.Row()) + "=" + cell.Text());
    });
    EXPECT_EQ(seen, (std::vector<std::string>{"C3=-6", "C4=TRUE"}));
    app->Quit();
}

TYPED_TEST_P(HostContract, SparseSheetAtTheFarCornerWalksInstantly) {
    const int32_t lastRow = this->LastRow();
    const int32_t lastColumn = this->LastColumn();
    // Cells at A1, the last cell and the middle make the used range span the whole sheet, yet the
    // walk must count exactly 3.
    std::string path = this->fixture.Make(
        {{{"Far", {Txt(1, 1, "x"), Num(lastRow, lastColumn, 4), Num(lastRow / 2, lastColumn / 2, 1)}}}});
    std::shared_ptr<host::Application> app;
    auto sheet = this->Open(path, &app)->Worksheets()[0];
    EXPECT_EQ(sheet->RowLimit(), lastRow);
    EXPECT_EQ(sheet->ColumnLimit(), lastColumn);
    EXPECT_EQ(sheet->UsedRange().Address(), "A1:" + host::ColumnLetters(lastColumn) + std::to_string(lastRow));
    EXPECT_EQ(sheet->Cells(lastRow, lastColumn).Stored().number, 4);
    int visited = 0;
    // The walk is asked for the contract's largest block even when the fixture's sheets are
    // smaller.
    sheet->ForEachPresentCell({1, 1, host::kMaxRows, host::kMaxColumns}, [&](host::Cell&) { ++visited; });
    EXPECT_EQ(visited, 3);
    app->Quit();
}

TYPED_TEST_P(HostContract, SavedValuesPersistAndFormulasAreReplaced) {
    std::string path = this->fixture.Make(this->ThreeSheets());
    {
        std::shared_ptr<host::Application> app;
        auto book = this->Open(path, &app);
        auto sheet = book->Worksheets()[2];
        // Block {3, 2, 3, 3} holds B3 (-3) and the formula C3 (-6); times 10 gives -30 and -60,
        // and writing C3 must replace its formula with a plain number.
        sheet->ForEachPresentCell({3, 2, 3, 3}, [](host::Cell& cell) { cell.SetValue(cell.Stored().number * 10); });
        // A7 lies outside the old used range B3:D5, so after the save the used range grows to
        // A3:D7.
        sheet->Cells(7, 1).SetValue(0.1);
        book->Save();
        app->Quit();
    }
    std::shared_ptr<host::Application> app;
    auto sheet = this->Open(path, &app)->Worksheets()[2];
    EXPECT_EQ(sheet->Cells(3, 2).Stored().number, -30);
    host::StoredValue former = sheet->Cells(3, 3).Stored();
    EXPECT_FALSE(former.formula);
    EXPECT_EQ(former.number, -60);
    EXPECT_EQ(sheet->Cells(7, 1).Stored().number, 0.1);
    // Cells the save did not touch keep their values and their kinds.
    EXPECT_EQ(sheet->Cells(5, 4).Stored().number, 7);
    EXPECT_EQ(sheet->Cells(4, 3).Stored().kind, host::StoredKind::Boolean);
    EXPECT_EQ(sheet->UsedRange().Address(), "A3:D7");
    app->Quit();
}

TYPED_TEST_P(HostContract, SettingACellOutsideTheSheetFails) {
    std::string path = this->fixture.Make(this->ThreeSheets());
    // The fingerprint taken before opening must be unchanged after the refused writes and Quit, so
    // a refused set writes nothing to the file.
    std::string before = this->fixture.Fingerprint(path);
    std::shared_ptr<host::Application> app;
    auto book = this->Open(path, &app);
    auto sheet = book->Worksheets()[0];
    // One row past the last and one column past the last, by the fixture's own limits rather than
    // the contract's.
    for (auto [row, column] : {std::pair{this->LastRow() + 1, 1}, std::pair{1, this->LastColumn() + 1}}) {
        try {
            sheet->SetCellValue(row, column, 1);
            FAIL() << "a cell outside the sheet was set";
        } catch (const host::Failure& failure) {
            EXPECT_NE(failure.Description().find("outside the sheet"), std::string::npos) << failure.Description();
        }
    }
    app->Quit();
    EXPECT_EQ(this->fixture.Fingerprint(path), before);
}

TYPED_TEST_P(HostContract, QuitWithoutSaveLeavesTheFileAndEndsTheInstance) {
    std::string path = this->fixture.Make(this->ThreeSheets());
    std::string before = this->fixture.Fingerprint(path);
    std::shared_ptr<host::Application> app;
    auto book = this->Open(path, &app);
    // The change is made but never saved, so Quit must leave the file as it was.
    book->Worksheets()[0]->Cells(1, 1).SetValue(99);
    app->Quit();
    EXPECT_EQ(this->fixture.Fingerprint(path), before);
    // After Quit, any call on the instance throws a Failure with kServerUnavailable.
    try {
        app->Workbooks();
        FAIL() << "a quit instance answered";
    } catch (const host::Failure& failure) {
        EXPECT_EQ(failure.Number(), host::errors::kServerUnavailable);
    }
}

TYPED_TEST_P(HostContract, OpeningAMissingFileFails) {
    auto app = this->fixture.Host().CreateObject();
    EXPECT_THROW(app->Workbooks().Open(this->fixture.Missing()), host::Failure);
    // A failed Open adds nothing to the collection.
    EXPECT_EQ(app->Workbooks().Count(), 0);
    app->Quit();
}

TYPED_TEST_P(HostContract, InstancesAreSeparate) {
    std::string path = this->fixture.Make(this->ThreeSheets());
    // A workbook opened in one instance must not show in the other, and quitting the first must
    // leave the second answering.
    auto first = this->fixture.Host().CreateObject();
    auto second = this->fixture.Host().CreateObject();
    first->Workbooks().Open(path);
    EXPECT_EQ(second->Workbooks().Count(), 0);
    first->Quit();
    EXPECT_EQ(second->DefaultProperty(), "Microsoft Excel");
    second->Quit();
}

// Every TYPED_TEST_P of the suite must be listed here; gtest reports an error for a test that is
// defined but not registered.
REGISTER_TYPED_TEST_SUITE_P(HostContract, OpensIntoWorkbooksAndListsSheetsInTabOrder, UsedRangeCellsAndTexts,
                            WalksPresentCellsRowMajorInsideTheBlock, SparseSheetAtTheFarCornerWalksInstantly,
                            SavedValuesPersistAndFormulasAreReplaced, SettingACellOutsideTheSheetFails,
                            QuitWithoutSaveLeavesTheFileAndEndsTheInstance, OpeningAMissingFileFails,
                            InstancesAreSeparate);

}  // namespace host_contract
