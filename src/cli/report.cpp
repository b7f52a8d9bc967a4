#include "cli/report.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "convert/catalogue.h"
#include "host/address.h"
#include "host/number_text.h"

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
        case FileStatus::Skipped:
            return "skipped";
    }
    return "failed";
}

std::string ScopeName(const CliOptions& options) {
    switch (options.scope) {
        case Scope::Workbook:
            return "workbook";
        case Scope::ActiveSheet:
            return "active-sheet";
        case Scope::Block:
            break;
    }
    return host::FormatBlockAddress(options.block);
}

std::string CountsText(const FileResult& result) {
    std::string text = std::to_string(result.cells) + (result.cells == 1 ? " cell" : " cells");
    for (size_t i = 0; i < result.sheets.size(); ++i) {
        text += (i == 0 ? ": " : ", ") + result.sheets[i].sheet + " " + std::to_string(result.sheets[i].cells);
    }
    return text;
}

int TerminalWidth(std::FILE* stream) {
    winsize size{};
    if (ioctl(fileno(stream), TIOCGWINSZ, &size) == 0 && size.ws_col > 10) {
        return size.ws_col;
    }
    return 80;
}

}  // namespace

Reporter::Reporter(const CliOptions& options, std::FILE* out, std::FILE* err, bool errIsTerminal)
    : m_options(options), m_out(out), m_err(err), m_progress(errIsTerminal && !options.quiet && !options.json) {}

void Reporter::ClearProgress() {
    if (m_progressShown) {
        std::fputs("\r\033[K", m_err);
        m_progressShown = false;
    }
}

void Reporter::Started(size_t index, size_t total, const std::string& path) {
    if (!m_progress) {
        return;
    }
    std::string line = "[" + std::to_string(index + 1) + "/" + std::to_string(total) + "] " + path;
    size_t width = static_cast<size_t>(TerminalWidth(m_err) - 1);
    if (line.size() > width) {
        line = line.substr(0, width);
    }
    std::fprintf(m_err, "\r\033[K%s", line.c_str());
    std::fflush(m_err);
    m_progressShown = true;
}

void Reporter::Finished(const FileResult& result) {
    if (m_options.json) {
        return;
    }
    ClearProgress();
    if (result.status == FileStatus::Failed) {
        std::fprintf(m_err, "quorvane-convert: %s\n", result.error.c_str());
        std::fflush(m_err);
        return;
    }
    if (m_options.quiet) {
        return;
    }
    if (result.status == FileStatus::Skipped) {
        std::fprintf(m_out, "unchanged %s (converted by an earlier run)\n", result.path.c_str());
        std::fflush(m_out);
        return;
    }
    bool dry = result.status == FileStatus::WouldConvert;
    std::fprintf(m_out, "%s %s (%s)\n", dry ? "would convert" : "converted", result.path.c_str(),
                 CountsText(result).c_str());
    if (!dry && result.output != result.path) {
        std::fprintf(m_out, "  written to %s\n", result.output.c_str());
    }
    if (dry) {
        for (const Change& change : result.firstChanges) {
            std::fprintf(m_out, "  %s!%s: %s -> %s\n", change.sheet.c_str(), change.cell.c_str(),
                         host::ShortestText(change.before).c_str(), host::ShortestText(change.after).c_str());
        }
        if (result.cells > static_cast<int64_t>(result.firstChanges.size())) {
            std::fprintf(m_out, "  ...\n");
        }
    }
    std::fflush(m_out);
}

void Reporter::Close(const std::vector<FileResult>& results) {
    ClearProgress();
    if (m_options.json) {
        std::fprintf(m_out, "%s\n", JsonReport(m_options, results).c_str());
        return;
    }
    size_t failed = 0;
    size_t unchanged = 0;
    for (const FileResult& result : results) {
        failed += result.status == FileStatus::Failed;
        unchanged += result.status == FileStatus::Skipped;
    }
    if (!m_options.quiet && results.size() > 1) {
        std::string skipped = unchanged > 0 ? ", " + std::to_string(unchanged) + " unchanged" : "";
        std::fprintf(m_out, "%zu %s%s, %zu failed\n", results.size() - failed - unchanged,
                     m_options.dryRun ? "would convert" : "converted", skipped.c_str(), failed);
    }
}

std::string JsonReport(const CliOptions& options, const std::vector<FileResult>& results) {
    nlohmann::ordered_json report;
    report["conversion"] = std::string(convert::Catalogue()[static_cast<size_t>(options.conversion)].label);
    report["scope"] = ScopeName(options);
    report["dryRun"] = options.dryRun;
    nlohmann::ordered_json files = nlohmann::ordered_json::array();
    size_t failed = 0;
    for (const FileResult& result : results) {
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
                changes.push_back(
                    {{"sheet", change.sheet}, {"cell", change.cell}, {"before", change.before}, {"after", change.after}});
            }
            file["firstChanges"] = changes;
        }
        files.push_back(file);
    }
    report["files"] = files;
    report["summary"] = {{"files", results.size()}, {"failed", failed}};
    return report.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace cli
