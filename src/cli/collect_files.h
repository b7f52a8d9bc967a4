// The workbooks a command line names: files as given; with --recursive, folders expanded to the
// files of their trees that match the extension patterns, by the same rule and in the same order
// as the window's folder scan.
#pragma once

#include <string>
#include <vector>

#include "cli/cli_options.h"

namespace cli {

struct CollectError {
    std::string path;   // the path named on the command line
    std::string error;  // why it gave no workbooks
};

struct CollectedFiles {
    std::vector<std::string> files;
    // For each file, where it goes below --output-dir: its name, or for a file found in a folder
    // PATH, PATH's own name and the folders below it ("shipments/2024/a.xlsx").
    std::vector<std::string> outputNames;
    std::vector<CollectError> errors;
};

CollectedFiles CollectFiles(const CliOptions& options);

}  // namespace cli
