// The command line of quorvane-convert: what it is asked to do, or why the asking is wrong.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "host/contract/address.h"

namespace cli {

enum class Scope { Workbook, ActiveSheet, Block };

struct CliOptions {
    int conversion = -1;  // catalogue index
    Scope scope = Scope::Workbook;
    host::BlockAddress block;  // Scope::Block; an empty sheet means the active sheet
    bool recursive = false;
    // Patterns of --recursive, without "*.": every format that converts unless --extension says.
    std::vector<std::string> extensions{"xl*", "ods", "ots"};
    bool dryRun = false;
    std::string outputDir;
    bool force = false;
    int jobs = 0;  // 0: one per processor
    bool quiet = false;
    bool json = false;
    bool list = false;
    bool help = false;
    bool version = false;
    std::vector<std::string> paths;
    // --files-from: a file (or "-", standard input) of more paths, one a line or NUL-separated.
    std::string filesFrom;
    bool nullSeparated = false;
    // The run history.
    bool undo = false;
    std::string undoRun;  // empty: the last run
    bool showHistory = false;
    bool noHistory = false;
    bool skipConverted = false;
};

struct ParsedCommandLine {
    std::optional<CliOptions> options;
    std::string error;  // set when options is empty
};

ParsedCommandLine ParseCommandLine(const std::vector<std::string>& arguments);

// A catalogue label (exact, or case-insensitive when only one matches) or an index; -1 when none.
int FindConversion(const std::string& text);

std::string HelpText();
std::string VersionText();
// Index, label and factor of every conversion.
std::string CatalogueListing();

}  // namespace cli
