// A spreadsheet host whose workbooks live in memory, for tests. A MemoryStore plays the disk: tests
// put workbooks under paths, inject faults, run the program, and inspect what was saved. Opening
// copies a workbook out of the store and Save copies it back, so an instance that quits unsaved
// leaves the store as it was, as a real host leaves the file.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/contract/host.h"

namespace host::memory {

// How a cell shows its stored value; empty means the default display.
using DisplayFunction = std::function<std::string(const StoredValue&)>;

struct MemoryCell {
    StoredValue stored;
    DisplayFunction display;

    static MemoryCell Number(double value, DisplayFunction display = {});
    static MemoryCell Text(std::string text);
    static MemoryCell Boolean(bool value);
    static MemoryCell Error(std::string shown);
    static MemoryCell Formula(double result, DisplayFunction display = {});
    std::string Shown() const;
};

// Displays: the default one (shortest text that reads back), a fixed number of decimals, a constant.
std::string DefaultDisplay(const StoredValue& value);
DisplayFunction FixedDecimals(int decimals);
DisplayFunction Shows(std::string text);

struct MemorySheet {
    std::string name;
    std::map<std::pair<int32_t, int32_t>, MemoryCell> cells;  // (row, column), row-major order
    bool isWorksheet = true;                                  // false for a chart sheet

    MemorySheet& Set(int32_t row, int32_t column, MemoryCell cell);
    const MemoryCell* Find(int32_t row, int32_t column) const;
};

struct MemoryBook {
    std::vector<MemorySheet> sheets;
    size_t activeSheet = 0;

    MemorySheet& Sheet(const std::string& name);  // adds it when missing
};

// The "disk" of the memory host; safe to share between threads.
class MemoryStore {
public:
    void Put(const std::string& path, MemoryBook book);
    std::optional<MemoryBook> Get(const std::string& path) const;
    int OpenCount(const std::string& path) const;
    int SaveCount(const std::string& path) const;

    // Injected faults: opening or saving the path fails; writing the cell (any sheet when sheet is
    // empty) fails.
    void FailOpen(const std::string& path, Failure failure);
    void FailSave(const std::string& path, Failure failure);
    void FailWrite(const std::string& path, const std::string& sheet, int32_t row, int32_t column, Failure failure);

    // Used by the host.
    MemoryBook Load(const std::string& path);
    void Store(const std::string& path, const MemoryBook& book);
    void CheckWrite(const std::string& path, const std::string& sheet, int32_t row, int32_t column) const;

private:
    struct WriteFault {
        std::string sheet;
        int32_t row;
        int32_t column;
        Failure failure;
    };
    mutable std::mutex m_mutex;
    std::map<std::string, MemoryBook> m_books;
    std::map<std::string, int> m_opens;
    std::map<std::string, int> m_saves;
    std::map<std::string, Failure> m_openFaults;
    std::map<std::string, Failure> m_saveFaults;
    std::multimap<std::string, WriteFault> m_writeFaults;
};

class MemoryApplication : public Application {
public:
    MemoryApplication(std::shared_ptr<MemoryStore> store, RangePrompt prompt);

protected:
    std::shared_ptr<Workbook> OpenWorkbook(const std::string& path) override;

private:
    std::shared_ptr<MemoryStore> m_store;
};

class MemoryHost : public HostClass {
public:
    explicit MemoryHost(std::shared_ptr<MemoryStore> store = std::make_shared<MemoryStore>());

    std::shared_ptr<Application> CreateObject() override;
    std::shared_ptr<Application> GetObject() override;

    MemoryStore& Store() { return *m_store; }
    // Scripting: whether another instance is running, whether creating one fails, and the
    // answers of InputBox in the order they are asked (an empty queue answers none).
    void SetRunningInstance(bool running) { m_running = running; }
    void SetCreateFails(bool fails) { m_createFails = fails; }
    void QueueInputBoxAnswer(RangePrompt answer) { m_inputBoxAnswers.push_back(std::move(answer)); }
    // Every instance created so far, in order.
    const std::vector<std::shared_ptr<MemoryApplication>>& Instances() const { return m_instances; }
    // The prompts InputBox was asked with, in order.
    const std::vector<std::string>& InputBoxPrompts() const { return m_inputBoxPrompts; }

private:
    std::optional<Range> AnswerInputBox(Application& app, const std::string& prompt);

    std::shared_ptr<MemoryStore> m_store;
    bool m_running = false;
    bool m_createFails = false;
    std::vector<RangePrompt> m_inputBoxAnswers;
    std::vector<std::string> m_inputBoxPrompts;
    std::vector<std::shared_ptr<MemoryApplication>> m_instances;
};

// A RangePrompt answer that picks rect on the named sheet of the instance's last workbook.
RangePrompt Highlight(std::string sheet, Rect rect);

}  // namespace host::memory
