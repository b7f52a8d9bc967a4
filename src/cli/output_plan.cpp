/*
 * Computes each file's output path below outputDir and flags any file whose output path was
 * already claimed by a different source file.
 */
#include "cli/output_plan.h"

#include <filesystem>
#include <map>

namespace cli {

namespace fs = std::filesystem;

OutputPlan PlanOutputs(const std::vector<std::string>& files, const std::vector<std::string>& outputNames,
                       const std::string& outputDir) {
    OutputPlan plan;
    std::map<std::string, size_t> firstAt;  // output path, the first file written there
    for (size_t i = 0; i < files.size(); ++i) {
        fs::path output = fs::path(outputDir) / outputNames[i];
        plan.outputs.push_back(output.string());
        std::error_code error;
        // Keys are absolute and lexically normalized, so "out/a.xlsx" and "out/./a.xlsx" meet on
        // one key.
        std::string key = fs::absolute(output, error).lexically_normal().string();
        auto [first, added] = firstAt.try_emplace(key, i);
        if (added) {
            continue;
        }
        const std::string& other = files[first->second];
        std::error_code ignored;
        // Only the first file at a path is compared; the same source reached by two spellings or
        // through a symlink is no collision.
        if (fs::weakly_canonical(other, ignored) == fs::weakly_canonical(files[i], ignored)) {
            continue;
        }
        plan.collisions.push_back(files[i] + ": its copy and that of " + other + " would both be written to " +
                                  output.string());
    }
    return plan;
}

}  // namespace cli
