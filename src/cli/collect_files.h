// The workbooks a command line names: files as given; with --recursive, folders expanded to the
// files of their trees that match the extension, by the same rule and in the same order as the
// window's folder scan.
#pragma once

#include <string>
#include <vector>

#include "cli/cli_options.h"

namespace cli {

struct CollectedFiles {
    std::vector<std::string> files;
    std::vector<std::string> errors;  // named paths that could not be used, with the reason
};

CollectedFiles CollectFiles(const CliOptions& options);

}  // namespace cli
