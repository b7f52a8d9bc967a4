// Where --output-dir puts each converted copy, and the files refused because their copies would
// land on one path: checked for the whole batch before anything is written.
#pragma once

#include <string>
#include <vector>

namespace cli {

struct OutputPlan {
    std::vector<std::string> outputs;     // one per file
    std::vector<std::string> collisions;  // one line per refused file, naming it first
};

// outputNames are the files' paths below outputDir (see CollectedFiles). A file named twice is no
// collision: it is converted twice, as without --output-dir.
OutputPlan PlanOutputs(const std::vector<std::string>& files, const std::vector<std::string>& outputNames,
                       const std::string& outputDir);

}  // namespace cli
