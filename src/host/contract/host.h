// The spreadsheet host: the operations the program needs of a spreadsheet application, named after
// the application's object model (Application, Workbooks, Workbook, Worksheet, Range).
//
// Contract, shared by every host (memory/ for tests; file_host.h for workbook files of every format):
// - Rows and columns are 1-based sheet numbers; a sheet has at most kMaxRows rows and kMaxColumns columns.
// - Every failing operation throws host::Failure (failure.h); nothing returns an error code.
// - An instance that has quit fails every further operation with errors::kServerUnavailable.
// - Workbooks opened in an instance are independent of the file until Save(): an instance that
//   quits without saving leaves the file as it was.
// - Instances share nothing, so different instances may be used on different threads; one instance
//   and everything reached through it belongs to one thread at a time. The one exception: where
//   Workbook::SheetsSideBySide() says so, different worksheets of the workbook (their cells and
//   ranges too) may be read and changed on different threads at once, one thread per sheet, between
//   opening and saving; the instance and the workbook itself (Worksheets(), Save(), ...) stay with
//   one thread, and are not used while its sheets are in use on others. Likewise, where
//   Worksheet::RowsSideBySide() says so, one sheet may be walked on several threads at once.
// - Strings are UTF-8.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/contract/failure.h"
#include "host/contract/number_locale.h"

namespace host {

inline constexpr int32_t kMaxRows = 1048576;
inline constexpr int32_t kMaxColumns = 16384;

// A block of cells, inclusive on all sides.
struct Rect {
    int32_t firstRow = 1;
    int32_t firstColumn = 1;
    int32_t lastRow = 1;
    int32_t lastColumn = 1;

    bool Contains(int32_t row, int32_t column) const {
        return row >= firstRow && row <= lastRow && column >= firstColumn && column <= lastColumn;
    }
    friend bool operator==(const Rect&, const Rect&) = default;
};

// What a cell stores beneath its display.
enum class StoredKind { Empty, Number, Text, Boolean, Error };

struct StoredValue {
    StoredKind kind = StoredKind::Empty;
    bool formula = false;  // the value is a formula's result
    double number = 0;     // Number; Boolean as 0 or 1
    std::string text;      // Text; Error as shown ("#N/A")
};

// A cell that is present in a sheet, as met by Worksheet::ForEachPresentCell.
class Cell {
public:
    virtual ~Cell() = default;
    virtual int32_t Row() const = 0;
    virtual int32_t Column() const = 0;
    virtual StoredValue Stored() const = 0;
    // The value as the host displays it, formatted; empty for a cell that shows nothing.
    virtual std::string Text() const = 0;
    // Whether Text() is a plain number written with locale's separators: an optional "-", digits
    // (grouped in threes by locale.group, or not grouped), optionally locale.decimal and digits,
    // optionally an exponent ("E+05", "e-7"). A host that cannot tell cheaply answers false, and
    // callers then read Text().
    virtual bool ShowsPlainNumber(const NumberLocale& /*locale*/) const { return false; }
    // The stored number of a cell that holds a number and no formula, where ShowsPlainNumber(locale)
    // holds; none otherwise. What a conversion asks of most cells, in one call.
    virtual std::optional<double> PlainNumber(const NumberLocale& locale) const {
        StoredValue stored = Stored();
        if (stored.kind == StoredKind::Number && !stored.formula && ShowsPlainNumber(locale)) {
            return stored.number;
        }
        return std::nullopt;
    }
    // The cell holds this number from now on, keeping its format; a formula in it is replaced.
    virtual void SetValue(double value) = 0;
};

class Worksheet;

// A block of cells on one sheet (the object model's Range). A cheap value.
class Range {
public:
    Range(std::shared_ptr<host::Worksheet> sheet, Rect rect);

    int32_t Row() const { return m_rect.firstRow; }
    int32_t Column() const { return m_rect.firstColumn; }
    int32_t RowsCount() const { return m_rect.lastRow - m_rect.firstRow + 1; }
    int32_t ColumnsCount() const { return m_rect.lastColumn - m_rect.firstColumn + 1; }
    Range Rows(int32_t index) const;     // 1-based row of the range; fails past the end
    Range Columns(int32_t index) const;  // 1-based column of the range; fails past the end
    const std::shared_ptr<host::Worksheet>& Worksheet() const { return m_sheet; }

    // Of the top-left cell.
    std::string Text() const;
    StoredValue Stored() const;
    // Every cell of the range holds this number from now on.
    void SetValue(double value) const;

    // "A1" or "B2:D40".
    std::string Address() const;

private:
    std::shared_ptr<host::Worksheet> m_sheet;
    Rect m_rect;
};

class Worksheet : public std::enable_shared_from_this<Worksheet> {
public:
    virtual ~Worksheet() = default;

    virtual std::string Name() const = 0;
    // The smallest block holding every present cell; none for a sheet without cells.
    virtual std::optional<Rect> UsedRect() const = 0;
    virtual std::string CellText(int32_t row, int32_t column) const = 0;
    virtual StoredValue CellStored(int32_t row, int32_t column) const = 0;
    virtual void SetCellValue(int32_t row, int32_t column, double value) = 0;
    // Calls visit for every present cell inside rect, rows top to bottom, each row left to right.
    // Costs in proportion to the cells present, not to the area of rect. visit may SetValue the
    // cell it is given.
    virtual void ForEachPresentCell(const Rect& rect, const std::function<void(Cell&)>& visit) = 0;
    // How many rows and columns the sheet's file format holds (fewer in older formats).
    virtual int32_t RowLimit() const { return kMaxRows; }
    virtual int32_t ColumnLimit() const { return kMaxColumns; }
    // Readies the sheet to be walked on several threads at once, and says whether it may be: then,
    // until the last walk ends, ForEachPresentCell may run on blocks of different rows side by side,
    // each visit changing (SetValue) only the cell it is given, and nothing else of the workbook is
    // used. False where a walk shares something mutable.
    virtual bool RowsSideBySide() { return false; }

    // The block from the first to the last used row and column; A1 on an empty sheet.
    Range UsedRange();
    Range Cells(int32_t row, int32_t column);
};

class Workbook {
public:
    virtual ~Workbook() = default;

    virtual std::string FullName() const = 0;  // the path it was opened from
    // The worksheets in tab order, hidden ones included; chart sheets are not worksheets.
    virtual std::vector<std::shared_ptr<host::Worksheet>> Worksheets() = 0;
    // The sheet that was active when the file was saved; null when that is not a worksheet.
    virtual std::shared_ptr<host::Worksheet> ActiveSheet() = 0;
    // Whether different worksheets may be used on different threads at once (see the contract
    // above); a host whose sheets share something mutable answers false.
    virtual bool SheetsSideBySide() const { return false; }
    // Writes the workbook back to its own file, in its own format.
    virtual void Save() = 0;
    // Writes the workbook, in its own format, to another file (replacing it), leaving its own file
    // as it was.
    virtual void SaveCopyAs(const std::string& path) = 0;
};

class Application;

// The workbooks open in one instance, in the order they were opened.
class Workbooks {
public:
    explicit Workbooks(Application& owner) : m_owner(owner) {}

    int32_t Count() const;
    std::shared_ptr<Workbook> Item(int32_t index) const;  // 1-based
    std::shared_ptr<Workbook> Open(const std::string& path);

private:
    friend class Application;
    Application& m_owner;
    std::vector<std::shared_ptr<Workbook>> m_open;
};

// Asks the user to highlight a block of cells in the instance's workbooks; none when cancelled.
using RangePrompt = std::function<std::optional<Range>(Application&, const std::string& prompt)>;

// One instance of the spreadsheet host.
class Application {
public:
    explicit Application(RangePrompt prompt = {});
    virtual ~Application() = default;
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    // The instance's default property: "Microsoft Excel".
    std::string DefaultProperty() const;
    host::Workbooks& Workbooks();
    bool Visible() const;
    void SetVisible(bool visible);
    // type 8 asks for a cell range; no other type is offered.
    std::optional<Range> InputBox(const std::string& prompt, int type);
    // Ends the instance; workbooks not saved are dropped.
    void Quit();
    bool HasQuit() const { return m_quit; }
    // Whether the instance was ever made visible; readable after Quit.
    bool WasShown() const { return m_wasShown; }

protected:
    friend class host::Workbooks;
    virtual std::shared_ptr<Workbook> OpenWorkbook(const std::string& path) = 0;
    void CheckAlive() const;

private:
    RangePrompt m_prompt;
    host::Workbooks m_workbooks{*this};
    bool m_visible = false;
    bool m_wasShown = false;
    bool m_quit = false;
};

// The host's class: where instances come from.
class HostClass {
public:
    virtual ~HostClass() = default;
    // A new, separate, hidden instance.
    virtual std::shared_ptr<Application> CreateObject() = 0;
    // The instance already running; fails when there is none.
    virtual std::shared_ptr<Application> GetObject() = 0;
};

// "B", "XFD" for column numbers; "" outside 1..kMaxColumns.
std::string ColumnLetters(int32_t column);

}  // namespace host
