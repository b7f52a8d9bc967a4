/*
 * Connects the command line to the run history kept under history::DefaultHistoryRoot.
 * PrepareBatchHistory runs before a batch: it creates a recorder for saves made in place and a
 * ConvertedBefore built from the runs already stored, and hands both to the batch.
 * RunHistoryCommand instead serves --history, which lists the stored runs as text or JSON, and
 * --undo, which restores a run's files and reports each one. Exit statuses are 0 on success and 1
 * when an undo finds nothing to undo or leaves a file as it is.
 */
#include "cli/history_commands.h"

#include <nlohmann/json.hpp>

#include "cli/report.h"
#include "convert/catalogue.h"
#include "history/settings_file.h"
#include "history/undo.h"

#ifndef QUORVANE_VERSION
// Used when the build defines no version; it goes into the description of each recorded run.
#define QUORVANE_VERSION "0"
#endif

namespace cli {

namespace {

// Below 1 MiB (1 << 20 bytes) the size is shown in whole units of 1024 bytes, otherwise in MiB
// with one decimal: 512,000 bytes give "500 KB" and 3,145,728 give "3.0 MB".
std::string SizeText(uint64_t bytes) {
    char text[32];
    if (bytes < (1 << 20)) {
        std::snprintf(text, sizeof text, "%.0f KB", static_cast<double>(bytes) / 1024);
    } else {
        std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / (1 << 20));
    }
    return text;
}

int ListHistory(const CliOptions& options, std::FILE* out) {
    std::vector<history::StoredRun> runs = history::ListRuns(history::DefaultHistoryRoot());
    if (options.json) {
        nlohmann::ordered_json list = nlohmann::ordered_json::array();
        for (const history::StoredRun& run : runs) {
            nlohmann::ordered_json entry;
            entry["run"] = run.journal.id;
            entry["started"] = run.journal.started;
            entry["program"] = run.journal.program;
            entry["conversion"] = run.journal.conversion;
            entry["scope"] = run.journal.scope;
            entry["files"] = run.journal.files.size();
            entry["keptBytes"] = run.keptBytes;
            // Null for a run that was never undone, otherwise the text the journal keeps for its
            // undoing.
            entry["undone"] =
                run.journal.undone.empty() ? nlohmann::ordered_json() : nlohmann::ordered_json(run.journal.undone);
            list.push_back(entry);
        }
        // The replace handler turns invalid UTF-8 in paths or names into replacement characters
        // instead of letting dump throw.
        std::fprintf(out, "%s\n", list.dump(2, ' ', false, nlohmann::json::error_handler_t::replace).c_str());
        return 0;
    }
    for (const history::StoredRun& run : runs) {
        const history::Journal& journal = run.journal;
        std::fprintf(out, "%s  %s  \"%s\"  %s  %zu %s  %s kept%s\n", journal.id.c_str(),
                     journal.started.substr(0, 16).c_str(), journal.conversion.c_str(), journal.scope.c_str(),
                     journal.files.size(), journal.files.size() == 1 ? "file" : "files",
                     SizeText(run.keptBytes).c_str(), journal.undone.empty() ? "" : "  (undone)");
    }
    // Only the text form says so; the JSON form prints an empty array.
    if (runs.empty()) {
        std::fprintf(out, "no runs in %s\n", history::DefaultHistoryRoot().c_str());
    }
    return 0;
}

int Undo(const CliOptions& options, std::FILE* out, std::FILE* err) {
    history::UndoResult result = history::UndoRun(history::DefaultHistoryRoot(), options.undoRun);
    // An empty undoRun means the most recent run.
    std::string run = options.undoRun.empty() ? "the last run" : "the run " + options.undoRun;
    switch (result.status) {
        case history::UndoStatus::NoRun:
            std::fprintf(err, "quorvane-convert: there is no %s in %s\n",
                         options.undoRun.empty() ? "run" : ("run " + options.undoRun).c_str(),
                         history::DefaultHistoryRoot().c_str());
            return 1;
        case history::UndoStatus::Busy:
            std::fprintf(err, "quorvane-convert: %s (%s) is still going on or being undone\n", run.c_str(),
                         history::RunSummary(result.journal).c_str());
            return 1;
        case history::UndoStatus::AlreadyUndone:
            std::fprintf(err,
                         "quorvane-convert: %s (%s) was already undone on %s; --history lists the runs, "
                         "--undo=RUN undoes an older one\n",
                         run.c_str(), history::RunSummary(result.journal).c_str(), result.journal.undone.c_str());
            return 1;
        case history::UndoStatus::Done:
            break;
    }
    size_t restored = 0;
    for (const history::FileUndo& file : result.files) {
        switch (file.status) {
            case history::FileUndoStatus::Restored:
                ++restored;
                if (!options.quiet) {
                    std::fprintf(out, "restored %s\n", file.path.c_str());
                }
                break;
            // A file already back as it was counts toward the restored total.
            case history::FileUndoStatus::AlreadyOriginal:
                ++restored;
                if (!options.quiet) {
                    std::fprintf(out, "already as before: %s\n", file.path.c_str());
                }
                break;
            case history::FileUndoStatus::Left:
                // Printed even with --quiet, since the file was not put back.
                std::fprintf(err, "quorvane-convert: \"%s\" is left as it is: %s\n", file.path.c_str(),
                             file.reason.c_str());
                break;
        }
    }
    if (!options.quiet) {
        std::fprintf(out, "undid the run %s (%s): %zu of %zu files as before\n", result.journal.id.c_str(),
                     history::RunSummary(result.journal).c_str(), restored, result.files.size());
    }
    return result.Complete() ? 0 : 1;
}

}  // namespace

BatchHistory PrepareBatchHistory(const CliOptions& options, std::function<void(const std::string&)> warn) {
    BatchHistory batch;
    std::string root = history::DefaultHistoryRoot();
    // A recorder exists only when files are replaced in place, so not for a dry run, with
    // --output-dir or with --no-history; otherwise batch.recorder stays null and warn is dropped.
    if (!options.dryRun && options.outputDir.empty() && !options.noHistory) {
        // options.conversion indexes the catalogue directly, so its value must be below
        // kConversionCount.
        history::RunDescription description{
            "quorvane-convert", QUORVANE_VERSION,
            std::string(convert::Catalogue()[static_cast<size_t>(options.conversion)].label), ScopeName(options)};
        batch.recorder = std::make_unique<history::RunRecorder>(root, history::LimitsFromSettingsFile(), description,
                                                                std::move(warn));
    }
    // Built in every case, even when nothing is recorded, so earlier runs are still consulted.
    batch.convertedBefore = std::make_unique<history::ConvertedBefore>(history::ListRuns(root));
    return batch;
}

int RunHistoryCommand(const CliOptions& options, std::FILE* out, std::FILE* err) {
    // With both flags set, --history wins and no undo happens.
    return options.showHistory ? ListHistory(options, out) : Undo(options, out, err);
}

}  // namespace cli
