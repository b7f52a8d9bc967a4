// One sheet's table of cells as every file format offers it (SheetTable), and the one worksheet and
// cell written over it (TableWorksheet, TableCell). A format supplies its table, or a small view
// that binds its table to what the book shows cells with (strings, formats, date system); reading
// and saving stay with the format.
//
// The table is a concept rather than an interface: a walk over a sheet calls the table directly,
// with no virtual call per cell beyond host::Cell's own.
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "host/contract/failure.h"
#include "host/contract/host.h"
#include "host/contract/number_locale.h"

namespace host {

namespace detail {
template <typename Key>
struct KeyVisitor {
    void operator()(const Key&) const {}
};
}  // namespace detail

// Key names a present cell of the table (an index, a position); Find gives it, ForEach walks it.
template <typename T>
concept SheetTable = std::copyable<T> && std::copyable<typename T::Key> &&
    requires(T& table, const T& view, const typename T::Key& key, const Rect& rect, int32_t row, int32_t column,
             double value, const NumberLocale& locale, detail::KeyVisitor<typename T::Key> visit) {
    // The present cell at (row, column); none when the cell is not present.
    { view.Find(row, column) } -> std::same_as<std::optional<typename T::Key>>;
    // The smallest block holding every present cell; none for a table without cells.
    { view.UsedRect() } -> std::same_as<std::optional<Rect>>;
    // visit(key) for every present cell inside rect, rows top to bottom, each row left to
    // right; visit may SetNumber the cell it is given.
    view.ForEach(rect, visit);
    // 1-based sheet row and column of a present cell.
    { view.RowOf(key) } -> std::same_as<int32_t>;
    { view.ColumnOf(key) } -> std::same_as<int32_t>;
    { view.Stored(key) } -> std::same_as<StoredValue>;
    // The cell as shown, numbers written with locale's separators.
    { view.Text(key, locale) } -> std::same_as<std::string>;
    // Whether Text() is a plain number whatever the locale (NumberFormat::ShowsPlainNumbers).
    { view.ShowsPlainNumber(key) } -> std::same_as<bool>;
    // The stored number of a cell without a formula where ShowsPlainNumber holds; none otherwise.
    { view.PlainNumber(key) } -> std::same_as<std::optional<double>>;
    // The cell holds value from now on, keeping its format; fails where the format cannot
    // change it (part of an array formula, ...).
    table.SetNumber(key, value);
    // A new number where no cell is present.
    table.AddNumber(row, column, value);
    { view.Changed() } -> std::same_as<bool>;
};

// Fails for a cell that is one of the several an array formula or data table fills: they change
// together or not at all.
inline void CheckNotInBlock(bool inBlock) {
    if (inBlock) {
        throw Failure(errors::kHostError, "You can't change part of an array or data table.");
    }
}

// The walk of a table kept in sheet order over the cells inside rect, rows top to bottom, each row
// left to right, passing over the cells outside rect's columns by search. count() is how many cells
// there are, cellAt(position) the (row, column) of one, lowerBound(row, column) the position of the
// first cell at or after (row, column); visit(position, row, column) visits a cell and gives the
// position to go on from (it may have added cells).
template <typename Count, typename CellAt, typename LowerBound, typename Visit>
void WalkInSheetOrder(const Rect& rect, const Count& count, const CellAt& cellAt, const LowerBound& lowerBound,
                      const Visit& visit) {
    size_t position = lowerBound(rect.firstRow, rect.firstColumn);
    while (position < count()) {
        auto [row, column] = cellAt(position);
        if (row > rect.lastRow) {
            break;
        }
        if (column < rect.firstColumn) {
            position = lowerBound(row, rect.firstColumn);
            continue;
        }
        if (column > rect.lastColumn) {
            if (row >= rect.lastRow) {
                break;
            }
            position = lowerBound(row + 1, rect.firstColumn);
            continue;
        }
        position = visit(position, row, column);
    }
}

// The table side of a view over a table whose cells are numbered (Key is the entry index): what
// needs nothing of the book. A format's view adds how cells are stored and shown.
template <typename Table>
class IndexedTableView {
public:
    using Key = uint32_t;

    explicit IndexedTableView(Table& table) : m_table(&table) {}

    std::optional<uint32_t> Find(int32_t row, int32_t column) const { return m_table->Find(row, column); }
    std::optional<Rect> UsedRect() const { return m_table->UsedRect(); }
    template <typename Visit>
    void ForEach(const Rect& rect, const Visit& visit) const {
        m_table->ForEach(rect, visit);
    }
    void SetNumber(uint32_t index, double value) { m_table->SetNumber(index, value); }
    void AddNumber(int32_t row, int32_t column, double value) { m_table->AddNumber(row, column, value); }
    bool Changed() const { return m_table->Changed(); }

protected:
    Table* m_table;
};

// A present cell met in a walk over a table.
template <SheetTable T>
class TableCell final : public Cell {
public:
    TableCell(T& table, const NumberLocale& own, typename T::Key key)
        : m_table(table), m_own(own), m_key(std::move(key)) {}

    int32_t Row() const override { return m_table.RowOf(m_key); }
    int32_t Column() const override { return m_table.ColumnOf(m_key); }
    StoredValue Stored() const override { return m_table.Stored(m_key); }
    std::string Text() const override { return m_table.Text(m_key, m_own); }
    bool ShowsPlainNumber(const NumberLocale& locale) const override {
        // The table answers for the book's own separators: text shown with them is plain under
        // another locale only when the two agree.
        return locale.SameSeparators(m_own) && m_table.ShowsPlainNumber(m_key);
    }
    std::optional<double> PlainNumber(const NumberLocale& locale) const override {
        return locale.SameSeparators(m_own) ? m_table.PlainNumber(m_key) : std::nullopt;
    }
    void SetValue(double value) override { m_table.SetNumber(m_key, value); }

private:
    T& m_table;
    const NumberLocale& m_own;
    typename T::Key m_key;
};

// The worksheet over a format's table. The format gives the sheet's name and its table, read
// when first used (Table() may throw the refusal that names the file).
template <SheetTable T>
class TableWorksheet : public Worksheet {
public:
    // own: the separators the book shows numbers with; rows, columns: how many the format holds.
    explicit TableWorksheet(NumberLocale own, int32_t rows = kMaxRows, int32_t columns = kMaxColumns)
        : m_own(std::move(own)), m_rows(rows), m_columns(columns) {}

    std::optional<Rect> UsedRect() const override { return Table().UsedRect(); }

    std::string CellText(int32_t row, int32_t column) const override {
        T table = Table();
        std::optional<typename T::Key> key = table.Find(row, column);
        return key ? table.Text(*key, m_own) : std::string();
    }

    StoredValue CellStored(int32_t row, int32_t column) const override {
        T table = Table();
        std::optional<typename T::Key> key = table.Find(row, column);
        return key ? table.Stored(*key) : StoredValue{};
    }

    void SetCellValue(int32_t row, int32_t column, double value) override {
        if (row < 1 || row > RowLimit() || column < 1 || column > ColumnLimit()) {
            throw Failure(errors::kHostError, "The cell is outside the sheet.");
        }
        T table = Table();
        if (std::optional<typename T::Key> key = table.Find(row, column)) {
            table.SetNumber(*key, value);
        } else {
            table.AddNumber(row, column, value);
        }
    }

    void ForEachPresentCell(const Rect& rect, const std::function<void(Cell&)>& visit) override {
        T table = Table();
        table.ForEach(rect, [&](const typename T::Key& key) {
            TableCell<T> cell(table, m_own, key);
            visit(cell);
        });
    }

    int32_t RowLimit() const override { return m_rows; }
    int32_t ColumnLimit() const override { return m_columns; }

protected:
    virtual T Table() const = 0;

private:
    NumberLocale m_own;
    int32_t m_rows;
    int32_t m_columns;
};

}  // namespace host
