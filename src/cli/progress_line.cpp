/*
 * Builds the batch's progress and closing lines from plain counters, using fixed comma grouping
 * and a rate-based estimate of the time left.
 */
#include "cli/progress_line.h"

#include <cmath>
#include <cstdio>

namespace cli {

namespace {

std::string Decimal(double value, int decimals) {
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

std::string Duration(double seconds) {
    auto whole = static_cast<uint64_t>(std::llround(seconds));
    char text[32];
    // 3725 seconds give "1:02:05"; under an hour, 142 give "2:22".
    if (whole >= 3600) {
        std::snprintf(text, sizeof text, "%llu:%02llu:%02llu", static_cast<unsigned long long>(whole / 3600),
                      static_cast<unsigned long long>(whole / 60 % 60), static_cast<unsigned long long>(whole % 60));
    } else {
        std::snprintf(text, sizeof text, "%llu:%02llu", static_cast<unsigned long long>(whole / 60),
                      static_cast<unsigned long long>(whole % 60));
    }
    return text;
}

}  // namespace

std::string Grouped(uint64_t number) {
    std::string digits = std::to_string(number);
    std::string text;
    for (size_t i = 0; i < digits.size(); ++i) {
        // A comma goes before each digit that has a multiple of three digits after it: "1204" has
        // size 4, so at i = 1 (3 digits left) it becomes "1,204".
        if (i > 0 && (digits.size() - i) % 3 == 0) {
            text += ',';
        }
        text += digits[i];
    }
    return text;
}

std::string ProgressText(const Progress& progress, const std::string& current, size_t width) {
    std::string text = "[" + Grouped(progress.done) + "/" + Grouped(progress.total) + "] " +
                       Grouped(static_cast<uint64_t>(progress.cells)) + (progress.cells == 1 ? " cell, " : " cells, ") +
                       Grouped(progress.failed) + " failed";
    // No rate is shown before the first finished file or before any time has passed, which avoids
    // dividing by zero. With 37 of 1,204 done in 4.5 s the rate is 8.2 files/s, shown with a
    // decimal because it is below 10, and 1,167 / 8.22 ≈ 142 s gives "2:22 left".
    if (progress.done > 0 && progress.seconds > 0) {
        double rate = static_cast<double>(progress.done) / progress.seconds;
        text += ", " + Decimal(rate, rate < 10 ? 1 : 0) + " files/s, " +
                Duration(static_cast<double>(progress.total - progress.done) / rate) + " left";
    }
    if (!current.empty()) {
        text += "  " + current;
    }
    if (text.size() > width) {
        size_t cut = width;
        // The cut is in bytes; stepping back over UTF-8 continuation bytes (10xxxxxx) keeps a
        // multi-byte character from being split.
        while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) {
            --cut;  // not inside a character
        }
        text.resize(cut);
    }
    return text;
}

std::string ClosingText(const Tally& tally, bool dryRun, double seconds) {
    return Grouped(tally.converted) + (dryRun ? " would convert, " : " converted, ") + Grouped(tally.failed) +
           " failed, " + Grouped(tally.unchanged) + " unchanged in " + Decimal(seconds, 1) + " s";
}

}  // namespace cli
