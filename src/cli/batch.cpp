#include "cli/batch.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>
#include <thread>

#include "convert/host_instances.h"
#include "convert/range_conversion.h"
#include "dialogue/reporting.h"

namespace cli {

namespace {

namespace fs = std::filesystem;

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

std::shared_ptr<host::Worksheet> BlockSheet(host::Workbook& book, const std::string& name) {
    if (name.empty()) {
        std::shared_ptr<host::Worksheet> active = book.ActiveSheet();
        if (!active) {
            throw host::Failure(host::errors::kHostError, "the active sheet is not a worksheet");
        }
        return active;
    }
    // Sheet names are unique regardless of letter case.
    for (const auto& sheet : book.Worksheets()) {
        if (Lower(sheet->Name()) == Lower(name)) {
            return sheet;
        }
    }
    throw host::Failure(host::errors::kHostError, "there is no worksheet named \"" + name + "\"");
}

std::string OutputPath(const std::string& path, const CliOptions& options, const std::string& planned) {
    fs::path target = planned.empty() ? fs::path(options.outputDir) / fs::path(path).filename() : fs::path(planned);
    std::error_code error;
    if (fs::equivalent(path, target, error)) {
        throw host::Failure(host::errors::kHostError,
                            "the output folder holds the workbook itself; leave out --output-dir to convert in place");
    }
    if (fs::exists(fs::symlink_status(target, error)) && !options.force) {
        throw host::Failure(host::errors::kFileExists,
                            "'" + target.string() + "' already exists; use --force to replace it");
    }
    return target.string();
}

// The output's folder and its missing parents, as mkdir -p makes them (0777 less the umask).
void MakeOutputFolder(const std::string& output) {
    fs::path folder = fs::path(output).parent_path();
    std::error_code error;
    if (folder.empty() || fs::is_directory(folder, error)) {
        return;
    }
    fs::create_directories(folder, error);
    if (error) {
        throw host::Failure(host::errors::kHostError,
                            "the output folder " + folder.string() + " cannot be made (" + error.message() + ")");
    }
}

}  // namespace

std::string NamedError(const std::string& path, const std::string& description) {
    for (const std::string& name : {path, "\"" + path + "\"", "'" + path + "'"}) {
        if (description.starts_with(name) && !name.empty()) {
            return description;
        }
    }
    return path + ": " + description;
}

FileResult ConvertOne(const std::string& path, const BatchSettings& settings, const std::string& planned,
                      size_t sheetThreads) {
    const CliOptions& options = settings.options;
    FileResult result;
    result.path = path;
    if (std::optional<std::string> warning =
            settings.convertedBefore ? settings.convertedBefore->Check(path) : std::nullopt) {
        if (settings.onWarning) {
            settings.onWarning(*warning);
        }
        if (options.skipConverted) {
            result.status = FileStatus::Skipped;
            return result;
        }
    }
    try {
        std::string output = options.outputDir.empty() ? path : OutputPath(path, options, planned);
        std::unique_ptr<host::HostClass> hostClass = settings.hostFactory();
        std::shared_ptr<host::Application> app = convert::OpenInNewInstance(*hostClass, path);
        try {
            host::Workbooks& books = app->Workbooks();
            std::shared_ptr<host::Workbook> book = books.Item(books.Count());
            // Cells come sheet by sheet: the sheet's entry is looked up only when the sheet changes.
            std::map<const host::Worksheet*, size_t> sheetIndex;
            const host::Worksheet* lastSheet = nullptr;
            size_t lastIndex = 0;
            convert::RangeConversion conversion(
                [&options] { return options.conversion; }, settings.locale,
                [&](const convert::ConvertedCell& cell) {
                    if (&cell.sheet != lastSheet) {
                        auto [it, added] = sheetIndex.try_emplace(&cell.sheet, result.sheets.size());
                        if (added) {
                            result.sheets.push_back({cell.sheet.Name(), 0});
                        }
                        lastSheet = &cell.sheet;
                        lastIndex = it->second;
                    }
                    ++result.sheets[lastIndex].cells;
                    ++result.cells;
                    if (result.firstChanges.size() < kChangesKept) {
                        result.firstChanges.push_back({result.sheets[lastIndex].sheet,
                                                       host::ColumnLetters(cell.column) + std::to_string(cell.row),
                                                       cell.before, cell.after});
                    }
                });
            conversion.SetSheetThreads(sheetThreads);
            switch (options.scope) {
                case Scope::Workbook:
                    conversion.ConvertEntireWorkbook(*book);
                    break;
                case Scope::ActiveSheet:
                    conversion.ConvertActiveSheet(*book);
                    break;
                case Scope::Block:
                    conversion.ConvertBlock(host::Range(BlockSheet(*book, options.block.sheet), options.block.rect));
                    break;
            }
            if (!options.dryRun) {
                if (output == path) {
                    history::RunRecorder::FileScope keep(settings.history);
                    book->Save();
                } else {
                    MakeOutputFolder(output);
                    book->SaveCopyAs(output);
                }
                result.output = output;
            }
            app->Quit();
        } catch (...) {
            dialogue::IgnoringFailures([&] { app->Quit(); });
            throw;
        }
        result.status = options.dryRun ? FileStatus::WouldConvert : FileStatus::Converted;
    } catch (const std::exception& error) {
        result = FileResult{
            path, {}, FileStatus::Failed, {}, 0, {}, NamedError(path, dialogue::AsFailure(error).Description())};
    }
    return result;
}

std::vector<FileResult> ConvertBatch(const std::vector<std::string>& paths, const BatchSettings& settings) {
    std::vector<FileResult> results(paths.size());
    // A file named twice is converted twice, in list order: each waits for its previous namesake.
    std::vector<std::ptrdiff_t> previousSame(paths.size(), -1);
    std::map<std::string, size_t> lastSeen;
    for (size_t i = 0; i < paths.size(); ++i) {
        std::error_code error;
        fs::path canonical = fs::weakly_canonical(paths[i], error);
        std::string key = error ? paths[i] : canonical.string();
        if (auto found = lastSeen.find(key); found != lastSeen.end()) {
            previousSame[i] = static_cast<std::ptrdiff_t>(found->second);
        }
        lastSeen[key] = i;
    }

    std::mutex mutex;
    std::condition_variable changed;
    std::vector<bool> done(paths.size(), false);
    size_t reported = 0;
    std::atomic<size_t> next{0};
    int jobs = settings.options.jobs > 0 ? settings.options.jobs
                                         : std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
    size_t threads = std::min(paths.size(), static_cast<size_t>(jobs));
    // The threads no other file uses share the sheets of each file.
    size_t sheetThreads = threads > 0 ? std::max<size_t>(1, static_cast<size_t>(jobs) / threads) : 1;

    // With the mutex held: passes every finished file at the head of the list to onResult.
    auto reportDone = [&] {
        while (reported < paths.size() && done[reported]) {
            if (settings.onResult) {
                settings.onResult(reported, results[reported]);
            }
            ++reported;
        }
        changed.notify_all();
    };
    auto worker = [&] {
        for (size_t i; (i = next.fetch_add(1)) < paths.size();) {
            {
                std::unique_lock lock(mutex);
                if (previousSame[i] >= 0) {
                    changed.wait(lock, [&] { return done[static_cast<size_t>(previousSame[i])]; });
                }
                if (settings.stopRequested && settings.stopRequested()) {
                    results[i].path = paths[i];
                    results[i].status = FileStatus::NotStarted;
                    done[i] = true;
                    reportDone();
                    continue;
                }
                if (settings.onStart) {
                    settings.onStart(i, paths[i]);
                }
            }
            FileResult result =
                ConvertOne(paths[i], settings, i < settings.outputs.size() ? settings.outputs[i] : "", sheetThreads);
            std::lock_guard lock(mutex);
            results[i] = std::move(result);
            done[i] = true;
            reportDone();
        }
    };
    std::vector<std::thread> pool;
    for (size_t t = 1; t < threads; ++t) {
        pool.emplace_back(worker);
    }
    worker();
    for (std::thread& thread : pool) {
        thread.join();
    }
    return results;
}

}  // namespace cli
