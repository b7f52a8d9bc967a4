// quorvane-convert and the run history: the history of a batch (kept unless --no-history, checked
// for files converted before), and the commands --history and --undo.
#pragma once

#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include "cli/cli_options.h"
#include "history/converted_before.h"
#include "history/run_recorder.h"

namespace cli {

struct BatchHistory {
    std::unique_ptr<history::RunRecorder> recorder;  // null when nothing is kept
    std::unique_ptr<history::ConvertedBefore> convertedBefore;
};

// Saves in place are kept unless --no-history (a dry run and --output-dir replace nothing).
BatchHistory PrepareBatchHistory(const CliOptions& options, std::function<void(const std::string&)> warn);

// --history or --undo; answers the exit status.
int RunHistoryCommand(const CliOptions& options, std::FILE* out, std::FILE* err);

}  // namespace cli
