/*
 * Checks the text helpers behind the progress line and the closing line: counts with thousands
 * separators, files per second, time left, cutting to the terminal width, and the totals line.
 */
#include "cli/progress_line.h"

#include <gtest/gtest.h>

namespace {

using cli::Progress;

TEST(ProgressLine, CountsRateAndTimeLeft) {
    struct Case {
        Progress progress;
        std::string current;
        size_t width;
        std::string text;
    };
    // With none done there is no rate or time left, and one cell is singular. 3 files in 2.0 s
    // give 1.5 files/s, so 9 left take 6 s and show as 0:06. 1,204 in 41.2 s is about 29.2
    // files/s, shown as 29, so 998,796 left take about 34,178 s and show as 9:29:38.
    const Case cases[] = {
        {{0, 12, 0, 0, 0.2}, "a.xlsx", 80, "[0/12] 0 cells, 0 failed  a.xlsx"},
        {{3, 12, 1, 1, 2.0}, "", 80, "[3/12] 1 cell, 1 failed, 1.5 files/s, 0:06 left"},
        {{1204, 1000000, 1234567, 3, 41.2},
         "b.ods",
         100,
         "[1,204/1,000,000] 1,234,567 cells, 3 failed, 29 files/s, 9:29:38 left  b.ods"},
        // Cut to the terminal's width, never inside a character.
        {{1, 2, 5, 0, 1.0}, "\xC3\xA9t\xC3\xA9.xlsx", 53, "[1/2] 5 cells, 0 failed, 1.0 files/s, 0:01 left  \xC3\xA9t"},
        {{1, 2, 5, 0, 1.0},
         "\xC3\xA9t\xC3\xA9.xlsx",
         54,
         "[1/2] 5 cells, 0 failed, 1.0 files/s, 0:01 left  \xC3\xA9t\xC3\xA9"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(cli::ProgressText(c.progress, c.current, c.width), c.text);
    }
}

TEST(ProgressLine, ClosingLine) {
    // The fourth count does not appear in the text. Dry runs say "would convert", and seconds are
    // rounded to one decimal (41.24 shows as 41.2, 0.04 as 0.0).
    EXPECT_EQ(cli::ClosingText({1204, 3, 0, 0}, false, 41.24), "1,204 converted, 3 failed, 0 unchanged in 41.2 s");
    EXPECT_EQ(cli::ClosingText({0, 0, 2, 5}, true, 0.04), "0 would convert, 0 failed, 2 unchanged in 0.0 s");
    EXPECT_EQ(cli::Grouped(999), "999");
    EXPECT_EQ(cli::Grouped(1000), "1,000");
    EXPECT_EQ(cli::Grouped(12345678), "12,345,678");
}

}  // namespace
