/*
 * Implements the object model that scripts drive. An Application owns a Workbooks list, and
 * worksheets hand out Range values that hold a shared pointer to their sheet and a checked
 * rectangle. Range reads and writes go through that sheet's cell methods. Quit is one-way:
 * afterwards every member that calls CheckAlive throws, Quit included.
 */
#include "host/contract/host.h"

#include <utility>

#include "host/contract/address.h"

namespace host {

namespace {

Failure OutOfRange(const char* what) {
    return Failure(errors::kHostError, std::string("The ") + what + " is outside the range.");
}

}  // namespace

// Bijective base 26, built from the last letter: 28 gives 27 % 26 = 1, which is "B", then 27 / 26
// = 1 gives "A", so "AB". Columns outside 1..kMaxColumns give an empty string.
std::string ColumnLetters(int32_t column) {
    if (column < 1 || column > kMaxColumns) {
        return {};
    }
    std::string letters;
    while (column > 0) {
        int32_t digit = (column - 1) % 26;
        letters.insert(letters.begin(), static_cast<char>('A' + digit));
        column = (column - 1) / 26;
    }
    return letters;
}

Range::Range(std::shared_ptr<host::Worksheet> sheet, Rect rect) : m_sheet(std::move(sheet)), m_rect(rect) {
    if (!m_sheet) {
        throw Failure(errors::kObjectNotSet, "Object variable or With block variable not set");
    }
    // Every Range keeps first ≤ last within the sheet, so the members below loop without further
    // checks.
    if (rect.firstRow < 1 || rect.firstColumn < 1 || rect.lastRow > kMaxRows || rect.lastColumn > kMaxColumns ||
        rect.firstRow > rect.lastRow || rect.firstColumn > rect.lastColumn) {
        throw OutOfRange("cell block");
    }
}

// index is 1-based within the block: index 1 of a block starting at row 5 is row 5.
Range Range::Rows(int32_t index) const {
    if (index < 1 || index > RowsCount()) {
        throw OutOfRange("row");
    }
    int32_t row = m_rect.firstRow + index - 1;
    return Range(m_sheet, {row, m_rect.firstColumn, row, m_rect.lastColumn});
}

Range Range::Columns(int32_t index) const {
    if (index < 1 || index > ColumnsCount()) {
        throw OutOfRange("column");
    }
    int32_t column = m_rect.firstColumn + index - 1;
    return Range(m_sheet, {m_rect.firstRow, column, m_rect.lastRow, column});
}

// Only the top-left cell is read, whatever the block's size.
std::string Range::Text() const {
    return m_sheet->CellText(m_rect.firstRow, m_rect.firstColumn);
}

StoredValue Range::Stored() const {
    return m_sheet->CellStored(m_rect.firstRow, m_rect.firstColumn);
}

// Writes the value to each cell in turn, row by row.
void Range::SetValue(double value) const {
    for (int32_t row = m_rect.firstRow; row <= m_rect.lastRow; ++row) {
        for (int32_t column = m_rect.firstColumn; column <= m_rect.lastColumn; ++column) {
            m_sheet->SetCellValue(row, column, value);
        }
    }
}

std::string Range::Address() const {
    return FormatRectAddress(m_rect);
}

// shared_from_this needs the worksheet to be owned by a std::shared_ptr already, and the range
// then shares that ownership.
Range Worksheet::UsedRange() {
    std::optional<Rect> used = UsedRect();
    return Range(shared_from_this(), used.value_or(Rect{}));
}

Range Worksheet::Cells(int32_t row, int32_t column) {
    return Range(shared_from_this(), {row, column, row, column});
}

int32_t Workbooks::Count() const {
    m_owner.CheckAlive();
    return static_cast<int32_t>(m_open.size());
}

std::shared_ptr<Workbook> Workbooks::Item(int32_t index) const {
    m_owner.CheckAlive();
    if (index < 1 || index > static_cast<int32_t>(m_open.size())) {
        throw Failure(errors::kSubscriptOutOfRange, "Subscript out of range");
    }
    return m_open[static_cast<size_t>(index - 1)];
}

// The book is listed only after OpenWorkbook returns, so an open that throws leaves the list
// unchanged.
std::shared_ptr<Workbook> Workbooks::Open(const std::string& path) {
    m_owner.CheckAlive();
    std::shared_ptr<Workbook> book = m_owner.OpenWorkbook(path);
    m_open.push_back(book);
    return book;
}

Application::Application(RangePrompt prompt) : m_prompt(std::move(prompt)) {}

void Application::CheckAlive() const {
    if (m_quit) {
        throw Failure(errors::kServerUnavailable, "The remote server machine does not exist or is unavailable");
    }
}

std::string Application::DefaultProperty() const {
    CheckAlive();
    return "Microsoft Excel";
}

host::Workbooks& Application::Workbooks() {
    CheckAlive();
    return m_workbooks;
}

bool Application::Visible() const {
    CheckAlive();
    return m_visible;
}

void Application::SetVisible(bool visible) {
    CheckAlive();
    m_visible = visible;
    // m_wasShown stays true once the host has been made visible, even after it is hidden again.
    m_wasShown = m_wasShown || visible;
}

std::optional<Range> Application::InputBox(const std::string& prompt, int type) {
    CheckAlive();
    // Only type 8 is accepted. Without a prompt callback, no range is returned.
    if (type != 8) {
        throw Failure(errors::kInvalidCall, "Invalid procedure call or argument");
    }
    if (!m_prompt) {
        return std::nullopt;
    }
    return m_prompt(*this, prompt);
}

void Application::Quit() {
    CheckAlive();
    // Open books are dropped before the quit flag is set; shared pointers that callers still hold
    // keep their books alive.
    m_workbooks.m_open.clear();
    m_quit = true;
}

}  // namespace host
