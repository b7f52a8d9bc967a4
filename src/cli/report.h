// What quorvane-convert prints: a line per file as results arrive (or nothing with --quiet but
// errors), a progress line on a terminal, or one JSON report at the end with --json.
#pragma once

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "cli/batch.h"
#include "cli/progress_line.h"

namespace cli {

// The scope as the command line and the reports name it: "workbook", "active-sheet" or the block.
std::string ScopeName(const CliOptions& options);

class Reporter {
public:
    Reporter(const CliOptions& options, std::FILE* out, std::FILE* err, bool errIsTerminal);

    void Started(size_t index, size_t total, const std::string& path);
    void Finished(const FileResult& result);
    // The closing summary (text) or the whole report (JSON). interrupted: by SIGINT, so files
    // that were not started are left out and the closing line says how far the batch got.
    void Close(const std::vector<FileResult>& results, bool interrupted = false);

private:
    void ClearProgress();
    void ShowProgress(bool always);
    double Seconds() const;

    const CliOptions& m_options;
    std::FILE* m_out;
    std::FILE* m_err;
    bool m_progress;
    bool m_progressShown = false;
    std::chrono::steady_clock::time_point m_start = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point m_lastShown{};
    Progress m_counts;
    std::string m_current;
};

// The JSON report of a batch.
std::string JsonReport(const CliOptions& options, const std::vector<FileResult>& results, bool interrupted = false);

}  // namespace cli
