// For the fuzzers that read one part by a scanner of our own and by expat alone: the two dumps
// must be the same, and at exit a tally says how many inputs the scanner read itself, so that a
// run where it always declines does not pass unseen (run-fuzzer looks for "<what> scanner: read").
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "fuzz_check.h"

namespace fuzz {

class ScannerCheck {
public:
    // plainCells: whether the scanner reads some cells in one go, and the tally says how many.
    explicit ScannerCheck(const char* what, bool plainCells = false) : m_what(what), m_countsPlainCells(plainCells) {}
    ~ScannerCheck() {
        std::fprintf(stderr, "%s scanner: read %llu of %llu inputs itself (%llu of them are not refused)", m_what,
                     static_cast<unsigned long long>(m_scanned), static_cast<unsigned long long>(m_inputs),
                     static_cast<unsigned long long>(m_read));
        if (m_countsPlainCells) {
            std::fprintf(stderr, "; %llu cells in one go", static_cast<unsigned long long>(m_plainCells));
        }
        std::fprintf(stderr, "\n");
    }

    // plainCells: how many cells the scanner read in one go rather than tag by tag.
    void Compare(const std::string& scanner, const std::string& expat, bool scanned, uint64_t plainCells = 0) {
        ++m_inputs;
        m_plainCells += plainCells;
        m_read += expat.rfind("refused", 0) == 0 ? 0 : 1;
        m_scanned += scanned ? 1 : 0;
        if (scanner != expat) {
            std::fprintf(stderr, "scanner:\n%s\nexpat:\n%s\n", scanner.c_str(), expat.c_str());
        }
        Require(scanner == expat, std::string("the ") + m_what + " scanner reads as expat does");
    }

private:
    const char* m_what;
    bool m_countsPlainCells;
    uint64_t m_inputs = 0;
    uint64_t m_read = 0;  // not refused
    uint64_t m_scanned = 0;
    uint64_t m_plainCells = 0;
};

}  // namespace fuzz
