#include "host/memory/memory_host.h"

#include <algorithm>
#include <cstdio>

#include "host/text/number_text.h"

namespace host::memory {

MemoryCell MemoryCell::Number(double value, DisplayFunction display) {
    return {{StoredKind::Number, false, value, {}}, std::move(display)};
}

MemoryCell MemoryCell::Text(std::string text) {
    return {{StoredKind::Text, false, 0, std::move(text)}, {}};
}

MemoryCell MemoryCell::Boolean(bool value) {
    return {{StoredKind::Boolean, false, value ? 1.0 : 0.0, {}}, {}};
}

MemoryCell MemoryCell::Error(std::string shown) {
    return {{StoredKind::Error, false, 0, std::move(shown)}, {}};
}

MemoryCell MemoryCell::Formula(double result, DisplayFunction display) {
    return {{StoredKind::Number, true, result, {}}, std::move(display)};
}

std::string MemoryCell::Shown() const {
    return display ? display(stored) : DefaultDisplay(stored);
}

std::string DefaultDisplay(const StoredValue& value) {
    switch (value.kind) {
        case StoredKind::Empty:
            return {};
        case StoredKind::Number:
            return ShortestText(value.number);
        case StoredKind::Boolean:
            return value.number != 0 ? "TRUE" : "FALSE";
        case StoredKind::Text:
        case StoredKind::Error:
            return value.text;
    }
    return {};
}

DisplayFunction FixedDecimals(int decimals) {
    return [decimals](const StoredValue& value) {
        if (value.kind != StoredKind::Number) {
            return DefaultDisplay(value);
        }
        char buffer[400];
        std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value.number);
        return std::string(buffer);
    };
}

DisplayFunction Shows(std::string text) {
    return [text = std::move(text)](const StoredValue&) { return text; };
}

MemorySheet& MemorySheet::Set(int32_t row, int32_t column, MemoryCell cell) {
    cells[{row, column}] = std::move(cell);
    return *this;
}

const MemoryCell* MemorySheet::Find(int32_t row, int32_t column) const {
    auto found = cells.find({row, column});
    return found == cells.end() ? nullptr : &found->second;
}

MemorySheet& MemoryBook::Sheet(const std::string& name) {
    for (MemorySheet& sheet : sheets) {
        if (sheet.name == name) {
            return sheet;
        }
    }
    sheets.push_back({name, {}, true});
    return sheets.back();
}

void MemoryStore::Put(const std::string& path, MemoryBook book) {
    std::lock_guard lock(m_mutex);
    m_books[path] = std::move(book);
}

std::optional<MemoryBook> MemoryStore::Get(const std::string& path) const {
    std::lock_guard lock(m_mutex);
    auto found = m_books.find(path);
    if (found == m_books.end()) {
        return std::nullopt;
    }
    return found->second;
}

int MemoryStore::OpenCount(const std::string& path) const {
    std::lock_guard lock(m_mutex);
    auto found = m_opens.find(path);
    return found == m_opens.end() ? 0 : found->second;
}

int MemoryStore::SaveCount(const std::string& path) const {
    std::lock_guard lock(m_mutex);
    auto found = m_saves.find(path);
    return found == m_saves.end() ? 0 : found->second;
}

void MemoryStore::FailOpen(const std::string& path, Failure failure) {
    std::lock_guard lock(m_mutex);
    m_openFaults.insert_or_assign(path, std::move(failure));
}

void MemoryStore::FailSave(const std::string& path, Failure failure) {
    std::lock_guard lock(m_mutex);
    m_saveFaults.insert_or_assign(path, std::move(failure));
}

void MemoryStore::FailWrite(const std::string& path, const std::string& sheet, int32_t row, int32_t column,
                            Failure failure) {
    std::lock_guard lock(m_mutex);
    m_writeFaults.insert({path, {sheet, row, column, std::move(failure)}});
}

MemoryBook MemoryStore::Load(const std::string& path) {
    std::lock_guard lock(m_mutex);
    if (auto fault = m_openFaults.find(path); fault != m_openFaults.end()) {
        throw fault->second;
    }
    auto found = m_books.find(path);
    if (found == m_books.end()) {
        throw Failure(errors::kHostError, "'" + path + "' could not be found.");
    }
    ++m_opens[path];
    return found->second;
}

void MemoryStore::Store(const std::string& path, const MemoryBook& book) {
    std::lock_guard lock(m_mutex);
    if (auto fault = m_saveFaults.find(path); fault != m_saveFaults.end()) {
        throw fault->second;
    }
    m_books[path] = book;
    ++m_saves[path];
}

void MemoryStore::CheckWrite(const std::string& path, const std::string& sheet, int32_t row, int32_t column) const {
    std::lock_guard lock(m_mutex);
    auto [first, last] = m_writeFaults.equal_range(path);
    for (auto it = first; it != last; ++it) {
        const WriteFault& fault = it->second;
        if ((fault.sheet.empty() || fault.sheet == sheet) && fault.row == row && fault.column == column) {
            throw fault.failure;
        }
    }
}

namespace {

// What one open workbook holds; its sheets share it, so they outlive a quit instance safely.
struct OpenBook {
    std::shared_ptr<MemoryStore> store;
    std::string path;
    MemoryBook data;
};

class MemoryWorksheet : public Worksheet {
public:
    MemoryWorksheet(std::shared_ptr<OpenBook> book, size_t index) : m_book(std::move(book)), m_index(index) {}

    std::string Name() const override;
    std::optional<Rect> UsedRect() const override;
    std::string CellText(int32_t row, int32_t column) const override;
    StoredValue CellStored(int32_t row, int32_t column) const override;
    void SetCellValue(int32_t row, int32_t column, double value) override;
    void ForEachPresentCell(const Rect& rect, const std::function<void(Cell&)>& visit) override;
    // A walk only reads the map of cells; each write changes its own cell, and the store takes turns.
    bool RowsSideBySide() override { return true; }

private:
    MemorySheet& Data() const { return m_book->data.sheets[m_index]; }
    void Write(int32_t row, int32_t column, MemoryCell& cell, double value);

    std::shared_ptr<OpenBook> m_book;
    size_t m_index;
};

class MemoryWorkbook : public Workbook {
public:
    MemoryWorkbook(std::shared_ptr<MemoryStore> store, const std::string& path)
        : m_book(std::make_shared<OpenBook>(OpenBook{store, path, store->Load(path)})) {
        for (size_t i = 0; i < m_book->data.sheets.size(); ++i) {
            m_sheets.push_back(std::make_shared<MemoryWorksheet>(m_book, i));
        }
    }

    std::string FullName() const override { return m_book->path; }
    // Each sheet holds its own cells; the store takes turns.
    bool SheetsSideBySide() const override { return true; }

    std::vector<std::shared_ptr<Worksheet>> Worksheets() override {
        std::vector<std::shared_ptr<Worksheet>> result;
        for (size_t i = 0; i < m_sheets.size(); ++i) {
            if (m_book->data.sheets[i].isWorksheet) {
                result.push_back(m_sheets[i]);
            }
        }
        return result;
    }

    std::shared_ptr<Worksheet> ActiveSheet() override {
        size_t active = m_book->data.activeSheet;
        if (active >= m_sheets.size() || !m_book->data.sheets[active].isWorksheet) {
            return nullptr;
        }
        return m_sheets[active];
    }

    void Save() override { m_book->store->Store(m_book->path, m_book->data); }
    void SaveCopyAs(const std::string& path) override { m_book->store->Store(path, m_book->data); }

private:
    std::shared_ptr<OpenBook> m_book;
    std::vector<std::shared_ptr<MemoryWorksheet>> m_sheets;
};

class MemoryCellRef : public Cell {
public:
    MemoryCellRef(int32_t row, int32_t column, MemoryCell& cell, std::function<void(double)> write)
        : m_row(row), m_column(column), m_cell(cell), m_write(std::move(write)) {}

    int32_t Row() const override { return m_row; }
    int32_t Column() const override { return m_column; }
    StoredValue Stored() const override { return m_cell.stored; }
    std::string Text() const override { return m_cell.Shown(); }
    void SetValue(double value) override { m_write(value); }

private:
    int32_t m_row;
    int32_t m_column;
    MemoryCell& m_cell;
    std::function<void(double)> m_write;
};

std::string MemoryWorksheet::Name() const {
    return Data().name;
}

std::optional<Rect> MemoryWorksheet::UsedRect() const {
    const auto& cells = Data().cells;
    if (cells.empty()) {
        return std::nullopt;
    }
    Rect rect{cells.begin()->first.first, kMaxColumns, cells.rbegin()->first.first, 1};
    for (const auto& [position, cell] : cells) {
        rect.firstColumn = std::min(rect.firstColumn, position.second);
        rect.lastColumn = std::max(rect.lastColumn, position.second);
    }
    return rect;
}

std::string MemoryWorksheet::CellText(int32_t row, int32_t column) const {
    const MemoryCell* cell = Data().Find(row, column);
    return cell ? cell->Shown() : std::string();
}

StoredValue MemoryWorksheet::CellStored(int32_t row, int32_t column) const {
    const MemoryCell* cell = Data().Find(row, column);
    return cell ? cell->stored : StoredValue{};
}

void MemoryWorksheet::Write(int32_t row, int32_t column, MemoryCell& cell, double value) {
    m_book->store->CheckWrite(m_book->path, Data().name, row, column);
    cell.stored = {StoredKind::Number, false, value, {}};
}

void MemoryWorksheet::SetCellValue(int32_t row, int32_t column, double value) {
    if (row < 1 || row > kMaxRows || column < 1 || column > kMaxColumns) {
        throw Failure(errors::kHostError, "The cell is outside the sheet.");
    }
    MemoryCell& cell = Data().cells[{row, column}];
    Write(row, column, cell, value);
}

void MemoryWorksheet::ForEachPresentCell(const Rect& rect, const std::function<void(Cell&)>& visit) {
    auto& cells = Data().cells;
    auto it = cells.lower_bound({rect.firstRow, rect.firstColumn});
    auto end = cells.upper_bound({rect.lastRow, rect.lastColumn});
    for (; it != end; ++it) {
        // Plain variables, not a structured binding: clang 14 cannot capture bindings in a lambda.
        const int32_t row = it->first.first;
        const int32_t column = it->first.second;
        if (column < rect.firstColumn || column > rect.lastColumn) {
            continue;
        }
        MemoryCell& cell = it->second;
        MemoryCellRef ref(row, column, cell,
                          [this, row, column, &cell](double value) { Write(row, column, cell, value); });
        visit(ref);
    }
}

}  // namespace

MemoryApplication::MemoryApplication(std::shared_ptr<MemoryStore> store, RangePrompt prompt)
    : Application(std::move(prompt)), m_store(std::move(store)) {}

std::shared_ptr<Workbook> MemoryApplication::OpenWorkbook(const std::string& path) {
    return std::make_shared<MemoryWorkbook>(m_store, path);
}

MemoryHost::MemoryHost(std::shared_ptr<MemoryStore> store) : m_store(std::move(store)) {}

std::shared_ptr<Application> MemoryHost::CreateObject() {
    if (m_createFails) {
        throw Failure(errors::kCannotCreateObject, "ActiveX component can't create object");
    }
    auto app = std::make_shared<MemoryApplication>(
        m_store, [this](Application& app, const std::string& prompt) { return AnswerInputBox(app, prompt); });
    m_instances.push_back(app);
    return app;
}

std::shared_ptr<Application> MemoryHost::GetObject() {
    if (!m_running) {
        throw Failure(errors::kCannotCreateObject, "ActiveX component can't create object");
    }
    return std::make_shared<MemoryApplication>(m_store, RangePrompt{});
}

std::optional<Range> MemoryHost::AnswerInputBox(Application& app, const std::string& prompt) {
    m_inputBoxPrompts.push_back(prompt);
    if (m_inputBoxAnswers.empty()) {
        return std::nullopt;
    }
    RangePrompt answer = std::move(m_inputBoxAnswers.front());
    m_inputBoxAnswers.erase(m_inputBoxAnswers.begin());
    return answer ? answer(app, prompt) : std::nullopt;
}

RangePrompt Highlight(std::string sheet, Rect rect) {
    return [sheet = std::move(sheet), rect](Application& app, const std::string&) -> std::optional<Range> {
        Workbooks& books = app.Workbooks();
        std::shared_ptr<Workbook> book = books.Item(books.Count());
        for (const auto& candidate : book->Worksheets()) {
            if (candidate->Name() == sheet) {
                return Range(candidate, rect);
            }
        }
        return std::nullopt;
    };
}

}  // namespace host::memory
