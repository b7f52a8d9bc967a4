/*
 * Runs the shared host contract suite against the in-memory host, then checks what only this host
 * offers: injected failures, a scripted input box and a record of instances. MemoryFixture writes
 * each BookSpec into the host's store under a fresh path, and it reads a book back as a
 * fingerprint of its save count and stored cells. The contract tests can then compare fingerprints
 * to see whether a book was changed or saved.
 */
#include "host/memory/memory_host.h"

#include <gtest/gtest.h>

#include "host/host_contract.h"
#include "host/text/number_text.h"

using namespace host::memory;

namespace {
using host_contract::BookSpec;
using host_contract::CellSpec;

class MemoryFixture {
public:
    host::HostClass& Host() { return m_host; }

    // Each spec cell is stored by kind. A boolean is true for any nonzero number, and a formula
    // cell is built from the spec's number, not its text.
    std::string Make(const BookSpec& spec) {
        MemoryBook book;
        for (const auto& sheetSpec : spec.sheets) {
            MemorySheet& sheet = book.Sheet(sheetSpec.name);
            for (const CellSpec& cell : sheetSpec.cells) {
                switch (cell.kind) {
                    case CellSpec::Number:
                        sheet.Set(cell.row, cell.column, MemoryCell::Number(cell.number));
                        break;
                    case CellSpec::Text:
                        sheet.Set(cell.row, cell.column, MemoryCell::Text(cell.text));
                        break;
                    case CellSpec::Boolean:
                        sheet.Set(cell.row, cell.column, MemoryCell::Boolean(cell.number != 0));
                        break;
                    case CellSpec::Formula:
                        sheet.Set(cell.row, cell.column, MemoryCell::Formula(cell.number));
                        break;
                }
            }
        }
        book.activeSheet = spec.active;
        // The counter is pre-incremented, so the first book is /books/book1.xlsx and the second
        // book2, and paths from one fixture never repeat.
        std::string path = "/books/book" + std::to_string(++m_made) + ".xlsx";
        m_host.Store().Put(path, book);
        return path;
    }

    // Gives the save count, then row,column=number+text for each cell, such as "0:1,1=2;". It is
    // meant for paths this fixture stored, since the optional book is dereferenced as it comes.
    std::string Fingerprint(const std::string& path) {
        std::string text = std::to_string(m_host.Store().SaveCount(path)) + ":";
        std::optional<MemoryBook> book = m_host.Store().Get(path);
        for (const auto& sheet : book->sheets) {
            for (const auto& [position, cell] : sheet.cells) {
                text += std::to_string(position.first) + "," + std::to_string(position.second) + "=" +
                        host::ShortestText(cell.stored.number) + cell.stored.text + ";";
            }
        }
        return text;
    }

    // No book is ever stored here, because Make only writes /books/bookN.xlsx.
    std::string Missing() { return "/books/missing.xlsx"; }

private:
    MemoryHost m_host;
    int m_made = 0;
};

}  // namespace

namespace host_contract {
INSTANTIATE_TYPED_TEST_SUITE_P(Memory, HostContract, MemoryFixture);
}  // namespace host_contract

namespace {

TEST(MemoryHost, InjectedFaultsFailWhereAsked) {
    MemoryHost host;
    MemoryBook book;
    book.Sheet("S").Set(1, 1, MemoryCell::Number(1)).Set(1, 2, MemoryCell::Number(2));
    host.Store().Put("/a.xlsx", book);
    host.Store().Put("/b.xlsx", book);
    // Faults are keyed by path, by path, sheet and cell, and by path for saving, so each later
    // call can fail on its own.
    host.Store().FailOpen("/b.xlsx", host::Failure(53, "File not found"));
    host.Store().FailWrite("/a.xlsx", "S", 1, 2, host::Failure(1004, "locked"));
    host.Store().FailSave("/a.xlsx", host::Failure(70, "Permission denied"));

    auto app = host.CreateObject();
    EXPECT_THROW(app->Workbooks().Open("/b.xlsx"), host::Failure);
    auto opened = app->Workbooks().Open("/a.xlsx");
    auto sheet = opened->Worksheets()[0];
    // Only cell (1,2) carries a fault, so this write succeeds while the next one throws.
    sheet->Cells(1, 1).SetValue(5);
    EXPECT_THROW(sheet->Cells(1, 2).SetValue(5), host::Failure);
    EXPECT_THROW(opened->Save(), host::Failure);
    // The failed save leaves the save count at 0 and the stored cell at 1, even though the opened
    // copy took 5.
    EXPECT_EQ(host.Store().SaveCount("/a.xlsx"), 0);
    EXPECT_EQ(host.Store().Get("/a.xlsx")->sheets[0].Find(1, 1)->stored.number, 1);
}

TEST(MemoryHost, CountsInstancesAndAnswersInputBoxFromTheScript) {
    MemoryHost host;
    MemoryBook book;
    book.Sheet("S").Set(2, 2, MemoryCell::Number(1));
    host.Store().Put("/a.xlsx", book);
    // One answer is queued, so the first InputBox returns it and the second, finding the queue
    // empty, returns nothing.
    host.QueueInputBoxAnswer(Highlight("S", {2, 2, 3, 3}));

    // GetObject fails until a running instance is declared.
    EXPECT_THROW(host.GetObject(), host::Failure);
    host.SetRunningInstance(true);
    EXPECT_EQ(host.GetObject()->DefaultProperty(), "Microsoft Excel");

    auto app = host.CreateObject();
    app->Workbooks().Open("/a.xlsx");
    app->SetVisible(true);
    std::optional<host::Range> range = app->InputBox("Pick", 8);
    ASSERT_TRUE(range);
    EXPECT_EQ(range->Address(), "B2:C3");
    EXPECT_FALSE(app->InputBox("Pick", 8));
    EXPECT_EQ(host.InputBoxPrompts(), (std::vector<std::string>{"Pick", "Pick"}));
    app->Quit();
    EXPECT_TRUE(host.Instances()[0]->WasShown());
    EXPECT_TRUE(host.Instances()[0]->HasQuit());
}

}  // namespace
