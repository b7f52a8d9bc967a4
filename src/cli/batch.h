// Converting a batch of workbooks, several at a time, each in a host instance of its own.
// Results come back in the order of the list; a failure in one file never stops the others.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "cli/cli_options.h"
#include "history/converted_before.h"
#include "history/run_recorder.h"
#include "host/contract/host.h"
#include "host/contract/number_locale.h"

namespace cli {

struct SheetCount {
    std::string sheet;
    int64_t cells = 0;
};

struct Change {
    std::string sheet;
    std::string cell;  // "B3"
    double before = 0;
    double after = 0;
};

// NotStarted: the batch was stopped (SIGINT) before the file's turn; the file is as it was.
// Skipped: converted by an earlier run and left alone (--skip-converted).
enum class FileStatus { Converted, WouldConvert, Failed, NotStarted, Skipped };

struct FileResult {
    std::string path;
    std::string output;  // where it was written; empty for a dry run or a failure
    FileStatus status = FileStatus::Failed;
    std::vector<SheetCount> sheets;  // cells converted per sheet, sheets with none left out
    int64_t cells = 0;
    std::vector<Change> firstChanges;  // at most kChangesKept
    std::string error;
};

inline constexpr size_t kChangesKept = 5;

// Creates the host class each file is opened through (one per file, so files share nothing).
using HostFactory = std::function<std::unique_ptr<host::HostClass>()>;

struct BatchSettings {
    CliOptions options;
    host::NumberLocale locale;
    HostFactory hostFactory;
    // Called once per file as soon as it and every file before it are done (or not started), in
    // list order.
    std::function<void(size_t index, const FileResult&)> onResult;
    // Called when a file starts (any thread; calls are serialised).
    std::function<void(size_t index, const std::string& path)> onStart;
    // With --output-dir, where each file of the list goes (see PlanOutputs); when empty, a file
    // goes into the folder under its own name.
    std::vector<std::string> outputs;
    // Asked before each file: true once the batch is to start no more files.
    std::function<bool()> stopRequested;
    // The run history: where the files saved in place are kept (null: nowhere), and the files an
    // earlier run converted, told through onWarning before they are converted again (any thread).
    history::RunRecorder* history = nullptr;
    const history::ConvertedBefore* convertedBefore = nullptr;
    std::function<void(const std::string& warning)> onWarning;
};

std::vector<FileResult> ConvertBatch(const std::vector<std::string>& paths, const BatchSettings& settings);

// One file, in the calling thread and up to sheetThreads - 1 more that share its sheets; output
// as in outputs, or empty.
FileResult ConvertOne(const std::string& path, const BatchSettings& settings, const std::string& output = {},
                      size_t sheetThreads = 1);

// A failure's description as reported: it starts with the file's name (as given, maybe quoted),
// which is put before it when the description does not begin with it.
std::string NamedError(const std::string& path, const std::string& description);

}  // namespace cli
