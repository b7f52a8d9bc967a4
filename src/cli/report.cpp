/*
 * Turns the results of a batch into what the user sees. A Reporter gets Started and Finished for
 * each file and Close once at the end. In text form it prints a line per finished file on out and
 * errors on err. When err is a terminal and neither --quiet nor --json is set, it also keeps a
 * progress line on err, which it erases before printing any other line and redraws afterwards.
 * With --json, Finished only counts, and Close prints the report that JsonReport builds.
 */
#include "cli/report.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "convert/catalogue.h"
#include "host/contract/address.h"
#include "host/text/number_text.h"

namespace cli {

namespace {

const char* StatusName(FileStatus status) {
    switch (status) {
        case FileStatus::Converted:
            return "converted";
        case FileStatus::WouldConvert:
            return "would-convert";
        case FileStatus::Failed:
            return "failed";
        case FileStatus::NotStarted:
            return "not-started";
        case FileStatus::Skipped:
            return "skipped";
    }
    // Reached only for a value outside the listed statuses.
    return "failed";
}

std::string CountsText(const FileResult& result) {
    // For example "3 cells: Sheet1 2, Sheet2 1"; without sheets only the total.
    std::string text = std::to_string(result.cells) + (result.cells == 1 ? " cell" : " cells");
    for (size_t i = 0; i < result.sheets.size(); ++i) {
        text += (i == 0 ? ": " : ", ") + result.sheets[i].sheet + " " + std::to_string(result.sheets[i].cells);
    }
    return text;
}

int TerminalWidth(std::FILE* stream) {
    winsize size{};
    // The terminal's column count, or 80 when the stream is no terminal or reports 10 columns or
    // fewer.
    if (ioctl(fileno(stream), TIOCGWINSZ, &size) == 0 && size.ws_col > 10) {
        return size.ws_col;
    }
    return 80;
}

}  // namespace

std::string ScopeName(const CliOptions& options) {
    switch (options.scope) {
        case Scope::Workbook:
            return "workbook";
        case Scope::ActiveSheet:
            return "active-sheet";
        case Scope::Block:
            break;
    }
    // A block scope is named by its formatted address.
    return host::FormatBlockAddress(options.block);
}

Reporter::Reporter(const CliOptions& options, std::FILE* out, std::FILE* err, bool errIsTerminal)
    : m_options(options), m_out(out), m_err(err), m_progress(errIsTerminal && !options.quiet && !options.json) {}

void Reporter::ClearProgress() {
    if (m_progressShown) {
        // Carriage return, then the ANSI sequence that erases to the end of the line.
        std::fputs("\r\033[K", m_err);
        m_progressShown = false;
    }
}

double Reporter::Seconds() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - m_start).count();
}

// Redrawn at most ten times a second: a batch of small files must not be slowed by its terminal.
void Reporter::ShowProgress(bool always) {
    auto now = std::chrono::steady_clock::now();
    // always skips the 100 ms throttle; it is used for the first file and for redraws after
    // another line was printed.
    if (!m_progress || (!always && now - m_lastShown < std::chrono::milliseconds(100))) {
        return;
    }
    m_lastShown = now;
    m_counts.seconds = Seconds();
    // One column is left free, so the line stays shorter than the terminal: 80 columns give at
    // most 79 bytes.
    std::string line = ProgressText(m_counts, m_current, static_cast<size_t>(TerminalWidth(m_err) - 1));
    std::fprintf(m_err, "\r\033[K%s", line.c_str());
    std::fflush(m_err);
    m_progressShown = true;
}

void Reporter::Started(size_t, size_t total, const std::string& path) {
    m_counts.total = total;
    m_current = path;
    // The first file is drawn at once; later starts wait for the throttle.
    ShowProgress(m_counts.done == 0);
}

void Reporter::Finished(const FileResult& result) {
    // A file that never started is not counted as done.
    if (result.status == FileStatus::NotStarted) {
        return;
    }
    ++m_counts.done;
    if (result.path == m_current) {
        m_current.clear();  // the line names only a file still being converted
    }
    m_counts.cells += result.cells;
    // The bool adds 1 for a failure and 0 otherwise.
    m_counts.failed += result.status == FileStatus::Failed;
    if (m_options.json) {
        return;
    }
    // Taken before ClearProgress resets it, so the line is redrawn only when it was on screen.
    bool shown = m_progressShown;
    if (result.status == FileStatus::Failed) {
        ClearProgress();
        // Failures are printed even with --quiet.
        std::fprintf(m_err, "quorvane-convert: %s\n", result.error.c_str());
        std::fflush(m_err);
        if (shown) {
            ShowProgress(true);
        }
        return;
    }
    if (m_options.quiet) {
        return;
    }
    ClearProgress();
    if (result.status == FileStatus::Skipped) {
        std::fprintf(m_out, "unchanged %s (converted by an earlier run)\n", result.path.c_str());
        std::fflush(m_out);
        if (shown) {
            ShowProgress(true);
        }
        return;
    }
    bool dry = result.status == FileStatus::WouldConvert;
    std::fprintf(m_out, "%s %s (%s)\n", dry ? "would convert" : "converted", result.path.c_str(),
                 CountsText(result).c_str());
    // Named only when the copy went elsewhere, as with --output-dir.
    if (!dry && result.output != result.path) {
        std::fprintf(m_out, "  written to %s\n", result.output.c_str());
    }
    if (dry) {
        for (const Change& change : result.firstChanges) {
            std::fprintf(m_out, "  %s!%s: %s -> %s\n", change.sheet.c_str(), change.cell.c_str(),
                         host::ShortestText(change.before).c_str(), host::ShortestText(change.after).c_str());
        }
        // The ellipsis says more cells changed than firstChanges lists.
        if (result.cells > static_cast<int64_t>(result.firstChanges.size())) {
            std::fprintf(m_out, "  ...\n");
        }
    }
    std::fflush(m_out);
    if (shown) {
        ShowProgress(true);
    }
}

void Reporter::Close(const std::vector<FileResult>& results, bool interrupted) {
    ClearProgress();
    if (m_options.json) {
        std::fprintf(m_out, "%s\n", JsonReport(m_options, results, interrupted).c_str());
        return;
    }
    Tally tally;
    for (const FileResult& result : results) {
        switch (result.status) {
            case FileStatus::Failed:
                ++tally.failed;
                break;
            case FileStatus::NotStarted:
                ++tally.notStarted;
                break;
            case FileStatus::Skipped:
                ++tally.unchanged;
                break;
            case FileStatus::Converted:
            case FileStatus::WouldConvert:
                // A conversion that changed no cell counts as unchanged, like a skipped file.
                ++(result.cells > 0 ? tally.converted : tally.unchanged);
                break;
        }
    }
    std::string closing = ClosingText(tally, m_options.dryRun, Seconds());
    if (interrupted) {
        // Said even with --quiet: the batch did not do what it was asked.
        std::fprintf(m_err, "quorvane-convert: interrupted after %s of %s files: %s; %s not started\n",
                     Grouped(results.size() - tally.notStarted).c_str(), Grouped(results.size()).c_str(),
                     closing.c_str(), Grouped(tally.notStarted).c_str());
    } else if (!m_options.quiet && results.size() > 1) {
        // The text closing line is printed only for more than one result and without --quiet.
        std::fprintf(m_out, "%s\n", closing.c_str());
    }
    std::fflush(m_out);
    std::fflush(m_err);
}

std::string JsonReport(const CliOptions& options, const std::vector<FileResult>& results, bool interrupted) {
    nlohmann::ordered_json report;
    report["conversion"] = std::string(convert::Catalogue()[static_cast<size_t>(options.conversion)].label);
    report["scope"] = ScopeName(options);
    report["dryRun"] = options.dryRun;
    nlohmann::ordered_json files = nlohmann::ordered_json::array();
    size_t failed = 0;
    size_t notStarted = 0;
    // Files that never started are left out of both the list and the summary's file count.
    for (const FileResult& result : results) {
        if (result.status == FileStatus::NotStarted) {
            ++notStarted;
            continue;
        }
        nlohmann::ordered_json file;
        file["path"] = result.path;
        file["status"] = StatusName(result.status);
        if (result.status == FileStatus::Failed) {
            ++failed;
            file["error"] = result.error;
        } else {
            if (!result.output.empty()) {
                file["output"] = result.output;
            }
            file["cellsConverted"] = result.cells;
            nlohmann::ordered_json sheets = nlohmann::ordered_json::array();
            for (const SheetCount& sheet : result.sheets) {
                sheets.push_back({{"sheet", sheet.sheet}, {"cells", sheet.cells}});
            }
            file["sheets"] = sheets;
            nlohmann::ordered_json changes = nlohmann::ordered_json::array();
            for (const Change& change : result.firstChanges) {
                changes.push_back({{"sheet", change.sheet},
                                   {"cell", change.cell},
                                   {"before", change.before},
                                   {"after", change.after}});
            }
            file["firstChanges"] = changes;
        }
        files.push_back(file);
    }
    report["files"] = files;
    // summary.files counts only the files that started, failed ones included.
    report["summary"] = {{"files", results.size() - notStarted}, {"failed", failed}};
    if (interrupted) {
        report["interrupted"] = true;
        // notStarted appears only in an interrupted report.
        report["summary"]["notStarted"] = notStarted;
    }
    // Invalid UTF-8 in paths or errors is replaced instead of making dump throw.
    return report.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace cli
