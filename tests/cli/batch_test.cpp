#include "cli/batch.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "cli/report.h"
#include "host/memory/memory_host.h"

namespace {

using namespace host::memory;

class BatchTest : public ::testing::Test {
protected:
    std::shared_ptr<MemoryStore> store = std::make_shared<MemoryStore>();
    cli::BatchSettings settings;

    BatchTest() {
        settings.options.conversion = 0;
        settings.hostFactory = [this] { return std::make_unique<MemoryHost>(store); };
    }

    void Put(const std::string& path, double value) {
        MemoryBook book;
        book.Sheet("A").Set(1, 1, MemoryCell::Number(value)).Set(2, 1, MemoryCell::Text("label"));
        book.Sheet("B").Set(3, 2, MemoryCell::Number(value));
        store->Put(path, book);
    }

    double Value(const std::string& path, size_t sheet = 0) {
        auto book = store->Get(path);
        return book->sheets[sheet].cells.begin()->second.stored.number;
    }
};

TEST_F(BatchTest, ConvertsEveryFileAndCountsPerSheet) {
    Put("/a.xlsx", 10);
    Put("/b.xlsx", 1);
    std::vector<size_t> order;
    settings.options.jobs = 2;
    settings.onResult = [&](size_t index, const cli::FileResult&) { order.push_back(index); };
    auto results = cli::ConvertBatch({"/a.xlsx", "/b.xlsx"}, settings);
    EXPECT_EQ(order, (std::vector<size_t>{0, 1}));
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0].status, cli::FileStatus::Converted);
    EXPECT_EQ(results[0].cells, 2);
    ASSERT_EQ(results[0].sheets.size(), 2u);
    EXPECT_EQ(results[0].sheets[1].sheet, "B");
    EXPECT_EQ(results[0].output, "/a.xlsx");
    EXPECT_EQ(Value("/a.xlsx"), 25.4);
    EXPECT_EQ(Value("/b.xlsx", 1), 2.54);
}

TEST_F(BatchTest, DryRunReportsChangesAndSavesNothing) {
    Put("/a.xlsx", 10);
    settings.options.dryRun = true;
    auto results = cli::ConvertBatch({"/a.xlsx"}, settings);
    EXPECT_EQ(results[0].status, cli::FileStatus::WouldConvert);
    ASSERT_EQ(results[0].firstChanges.size(), 2u);
    EXPECT_EQ(results[0].firstChanges[0].cell, "A1");
    EXPECT_EQ(results[0].firstChanges[0].after, 25.4);
    EXPECT_EQ(store->SaveCount("/a.xlsx"), 0);
    EXPECT_EQ(Value("/a.xlsx"), 10);
}

TEST_F(BatchTest, AFailedFileNeverStopsTheOthers) {
    Put("/a.xlsx", 10);
    Put("/c.xlsx", 10);
    store->FailWrite("/a.xlsx", "B", 3, 2, host::Failure(1004, "The cell is locked."));
    auto results = cli::ConvertBatch({"/a.xlsx", "/missing.xlsx", "/c.xlsx"}, settings);
    EXPECT_EQ(results[0].status, cli::FileStatus::Failed);
    EXPECT_EQ(results[0].error, "/a.xlsx: The cell is locked. (sheet \"B\", cell B3)");
    EXPECT_EQ(store->SaveCount("/a.xlsx"), 0);
    EXPECT_EQ(results[1].status, cli::FileStatus::Failed);
    EXPECT_EQ(results[2].status, cli::FileStatus::Converted);
}

TEST_F(BatchTest, AFileNamedTwiceIsConvertedTwiceInTurn) {
    Put("/a.xlsx", 1);
    settings.options.jobs = 4;
    auto results = cli::ConvertBatch({"/a.xlsx", "/a.xlsx", "/a.xlsx"}, settings);
    for (const auto& result : results) {
        EXPECT_EQ(result.status, cli::FileStatus::Converted);
    }
    EXPECT_EQ(Value("/a.xlsx"), 1 * 2.54 * 2.54 * 2.54);
}

TEST_F(BatchTest, BlockScopeFindsItsSheetOrFailsClearly) {
    Put("/a.xlsx", 10);
    settings.options.scope = cli::Scope::Block;
    settings.options.block = {"b", {1, 1, host::kMaxRows, 2}};
    auto results = cli::ConvertBatch({"/a.xlsx"}, settings);
    EXPECT_EQ(results[0].cells, 1);
    EXPECT_EQ(Value("/a.xlsx", 1), 25.4);
    settings.options.block.sheet = "Nope";
    results = cli::ConvertBatch({"/a.xlsx"}, settings);
    EXPECT_EQ(results[0].error, "/a.xlsx: there is no worksheet named \"Nope\"");
}

TEST_F(BatchTest, JsonReportCarriesEveryFile) {
    Put("/a.xlsx", 10);
    auto results = cli::ConvertBatch({"/a.xlsx", "/missing.xlsx"}, settings);
    std::string json = cli::JsonReport(settings.options, results);
    EXPECT_NE(json.find("\"status\": \"converted\""), std::string::npos);
    EXPECT_NE(json.find("\"status\": \"failed\""), std::string::npos);
    EXPECT_NE(json.find("\"after\": 25.4"), std::string::npos);
}

TEST_F(BatchTest, AStopStartsNoMoreFilesAndTheReportLeavesThemOut) {
    for (const char* path : {"/a.xlsx", "/b.xlsx", "/c.xlsx", "/d.xlsx"}) {
        Put(path, 10);
    }
    settings.options.jobs = 2;
    size_t started = 0;
    std::vector<size_t> reported;
    settings.onStart = [&](size_t, const std::string&) { ++started; };
    settings.stopRequested = [&] { return started >= 2; };
    settings.onResult = [&](size_t index, const cli::FileResult&) { reported.push_back(index); };
    auto results = cli::ConvertBatch({"/a.xlsx", "/b.xlsx", "/c.xlsx", "/d.xlsx"}, settings);
    ASSERT_EQ(results.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        bool first = i < 2;
        EXPECT_EQ(results[i].status, first ? cli::FileStatus::Converted : cli::FileStatus::NotStarted) << i;
        EXPECT_EQ(Value(results[i].path), first ? 25.4 : 10) << i;
    }
    EXPECT_EQ(reported.size(), 4u);  // in list order, the files not started too
    nlohmann::json report = nlohmann::json::parse(cli::JsonReport(settings.options, results, true));
    EXPECT_EQ(report["files"].size(), 2u);
    EXPECT_EQ(report["interrupted"], true);
    EXPECT_EQ(report["summary"]["files"], 2);
    EXPECT_EQ(report["summary"]["notStarted"], 2);
}

}  // namespace
