// The texts of a batch's progress: the updating line on a terminal and the closing line.
#pragma once

#include <cstdint>
#include <string>

namespace cli {

struct Progress {
    size_t done = 0;  // files finished, failed ones included
    size_t total = 0;
    int64_t cells = 0;
    size_t failed = 0;
    double seconds = 0;  // since the batch started
};

// "1,204" (the grouping is fixed, whatever the locale, so that the output is the same everywhere).
std::string Grouped(uint64_t number);

// "[37/1,204] 12,345 cells, 1 failed, 8.2 files/s, 2:22 left  FILE", cut to width characters.
std::string ProgressText(const Progress& progress, const std::string& current, size_t width);

struct Tally {
    size_t converted = 0;  // with at least one cell converted
    size_t failed = 0;
    size_t unchanged = 0;  // opened and converted, but no cell needed it
    size_t notStarted = 0;
};

// "1,204 converted, 3 failed, 0 unchanged in 41.2 s"; a dry run says "would convert".
std::string ClosingText(const Tally& tally, bool dryRun, double seconds);

}  // namespace cli
