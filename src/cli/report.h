// What quorvane-convert prints: a line per file as results arrive (or nothing with --quiet but
// errors), a progress line on a terminal, or one JSON report at the end with --json.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "cli/batch.h"

namespace cli {

class Reporter {
public:
    Reporter(const CliOptions& options, std::FILE* out, std::FILE* err, bool errIsTerminal);

    void Started(size_t index, size_t total, const std::string& path);
    void Finished(const FileResult& result);
    // The closing summary (text) or the whole report (JSON).
    void Close(const std::vector<FileResult>& results);

private:
    void ClearProgress();

    const CliOptions& m_options;
    std::FILE* m_out;
    std::FILE* m_err;
    bool m_progress;
    bool m_progressShown = false;
};

// The JSON report of a batch.
std::string JsonReport(const CliOptions& options, const std::vector<FileResult>& results);

}  // namespace cli
