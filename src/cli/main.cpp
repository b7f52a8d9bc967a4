// quorvane-convert: the engine of Quorvane for batches, scripts and servers.
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <mutex>

#include "cli/batch.h"
#include "cli/cli_options.h"
#include "cli/collect_files.h"
#include "cli/environment_locale.h"
#include "cli/files_from.h"
#include "cli/history_commands.h"
#include "cli/interruption.h"
#include "cli/output_plan.h"
#include "cli/report.h"
#include "host/file_host/file_host.h"
#include "host/files/large_buffers.h"

int main(int argc, char** argv) {
    host::ReturnLargeBuffersToTheSystem();
    std::setlocale(LC_ALL, "");
    std::vector<std::string> arguments(argv, argv + argc);
    cli::ParsedCommandLine parsed = cli::ParseCommandLine(arguments);
    if (!parsed.options) {
        std::fprintf(stderr, "quorvane-convert: %s\nTry 'quorvane-convert --help' for more information.\n",
                     parsed.error.c_str());
        // Status 2 marks a command line that could not be used, as it does below for an unreadable
        // --files-from and for output collisions.
        return 2;
    }
    cli::CliOptions options = *parsed.options;
    if (options.help) {
        std::fputs(cli::HelpText().c_str(), stdout);
        return 0;
    }
    if (options.version) {
        std::fputs(cli::VersionText().c_str(), stdout);
        return 0;
    }
    if (options.list) {
        std::fputs(cli::CatalogueListing().c_str(), stdout);
        return 0;
    }
    // From here on a first Ctrl+C no longer ends the process at once; the batch checks
    // cli::Interrupted instead.
    cli::StopOnInterrupt();
    if (!options.filesFrom.empty()) {
        std::string error;
        auto names = cli::ReadFileNames(options.filesFrom, options.nullSeparated, error);
        if (!names) {
            std::fprintf(stderr, "quorvane-convert: %s\n", error.c_str());
            return 2;
        }
        // Names read from the list follow the paths given on the command line.
        options.paths.insert(options.paths.end(), names->begin(), names->end());
    }

    if (options.undo || options.showHistory) {
        return cli::RunHistoryCommand(options, stdout, stderr);
    }

    cli::CollectedFiles collected = cli::CollectFiles(options);
    cli::BatchSettings settings;
    if (!options.outputDir.empty()) {
        // Every output path is checked before any file is converted; a single collision refuses
        // the whole batch with status 2.
        cli::OutputPlan plan = cli::PlanOutputs(collected.files, collected.outputNames, options.outputDir);
        if (!plan.collisions.empty()) {
            for (const std::string& line : plan.collisions) {
                std::fprintf(stderr, "quorvane-convert: %s\n", line.c_str());
            }
            std::fprintf(stderr,
                         "quorvane-convert: nothing was converted: two workbooks may not share one output path\n");
            return 2;
        }
        settings.outputs = std::move(plan.outputs);
    }
    cli::Reporter reporter(options, stdout, stderr, isatty(STDERR_FILENO) == 1);
    std::vector<cli::FileResult> results;
    // Files that could not be collected become failed results first, so they are reported, counted
    // in the totals and make the exit status 1.
    for (const cli::CollectError& error : collected.errors) {
        results.push_back({error.path, {}, cli::FileStatus::Failed, {}, 0, {}, error.error});
        reporter.Finished(results.back());
    }
    settings.options = options;
    settings.locale = cli::NumberLocaleFromEnvironment();
    // Each call makes a new FileHost with the number locale read from the environment; the lambda
    // copies the locale, so it does not depend on settings staying in place.
    settings.hostFactory = [locale = settings.locale] {
        return std::make_unique<host::FileHost>(host::RangePrompt{}, host::OpenOptions::WithLocale(locale));
    };
    settings.stopRequested = cli::Interrupted;
    // The mutex lets calls to warn from different threads print whole lines without interleaving.
    std::mutex warnings;
    auto warn = [&warnings](const std::string& text) {
        std::lock_guard lock(warnings);
        std::fprintf(stderr, "%s\n", text.c_str());
    };
    // history must outlive ConvertBatch, because settings keeps only raw pointers to its recorder
    // and ConvertedBefore.
    cli::BatchHistory history =
        cli::PrepareBatchHistory(options, [warn](const std::string& text) { warn("quorvane-convert: " + text); });
    settings.history = history.recorder.get();
    settings.convertedBefore = history.convertedBefore.get();
    settings.onWarning = warn;
    // The total includes the collection failures already finished, so the progress line counts
    // them.
    size_t total = results.size() + collected.files.size();
    settings.onStart = [&](size_t, const std::string& path) { reporter.Started(0, total, path); };
    settings.onResult = [&](size_t, const cli::FileResult& result) { reporter.Finished(result); };
    std::vector<cli::FileResult> converted = cli::ConvertBatch(collected.files, settings);
    results.insert(results.end(), converted.begin(), converted.end());
    // An interruption takes precedence over failures: it gives status 130 even if some files
    // failed.
    bool interrupted = cli::Interrupted();
    reporter.Close(results, interrupted);
    if (interrupted) {
        return cli::kInterruptedExit;
    }
    // Otherwise any failed file gives status 1 and a batch without failures gives 0.
    for (const cli::FileResult& result : results) {
        if (result.status == cli::FileStatus::Failed) {
            return 1;
        }
    }
    return 0;
}
