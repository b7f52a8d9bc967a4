// Measures the ways of deflating a changed worksheet (XML, or an .xlsb sheet's records): each
// engine and level on one core and in pieces on two, printing seconds and the size against zlib's
// default level (and checking that each result inflates to the sheet); the best wall and CPU time
// (both threads) of RUNS runs, as CPU time tells levels apart on a busy machine.
//   deflate_choices SHEET [RUNS]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>

#include "host/containers/zip/deflate.h"

namespace {

// Reads the CPU time of the whole process rather than of one thread, so a two-thread row counts
// the time of both threads, and returns it as seconds in a double.
double CpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: deflate_choices SHEET [RUNS]\n");
        return 2;
    }
    // The whole sheet is read into memory before any timing, so reading the file is never part of
    // a row's time.
    std::ifstream in(argv[1], std::ios::binary);
    std::ostringstream buffer;
    buffer << in.rdbuf();
    std::string data = buffer.str();
    using host::DeflateChoice;
    struct Row {
        const char* name;
        DeflateChoice choice;
    };
    // The first row must stay first, because its compressed size becomes the reference that every
    // row's last column is divided by.
    const Row rows[] = {
        {"zlib 6 (the floor's)", {DeflateChoice::Engine::Zlib, 6, 1}},
        {"zlib 6, 2 threads", {DeflateChoice::Engine::Zlib, 6, 2}},
        {"zlib 3, 2 threads", {DeflateChoice::Engine::Zlib, 3, 2}},
        {"zlib 1, 2 threads", {DeflateChoice::Engine::Zlib, 1, 2}},
        {"zlib 4, 2 threads", {DeflateChoice::Engine::Zlib, 4, 2}},
        {"libdeflate 1, 2 threads", {DeflateChoice::Engine::Libdeflate, 1, 2}},
        {"libdeflate 2, 2 threads", {DeflateChoice::Engine::Libdeflate, 2, 2}},
        {"libdeflate 3, 2 threads", {DeflateChoice::Engine::Libdeflate, 3, 2}},
        {"libdeflate 4, 2 threads", {DeflateChoice::Engine::Libdeflate, 4, 2}},
        {"libdeflate 5, 2 threads", {DeflateChoice::Engine::Libdeflate, 5, 2}},
        {"libdeflate 6, 2 threads", {DeflateChoice::Engine::Libdeflate, 6, 2}},
        {"libdeflate 2", {DeflateChoice::Engine::Libdeflate, 2, 1}},
        {"libdeflate 1", {DeflateChoice::Engine::Libdeflate, 1, 1}},
        {"libdeflate 3", {DeflateChoice::Engine::Libdeflate, 3, 1}},
        {"libdeflate 4", {DeflateChoice::Engine::Libdeflate, 4, 1}},
        {"libdeflate 5", {DeflateChoice::Engine::Libdeflate, 5, 1}},
        {"libdeflate 6", {DeflateChoice::Engine::Libdeflate, 6, 1}},
        {"ISA-L 0, 2 threads", {DeflateChoice::Engine::Isal, 0, 2}},
        {"ISA-L 1, 2 threads", {DeflateChoice::Engine::Isal, 1, 2}},
        {"ISA-L 2, 2 threads", {DeflateChoice::Engine::Isal, 2, 2}},
        {"ISA-L 3, 2 threads", {DeflateChoice::Engine::Isal, 3, 2}},
    };
    // At least one run: a count of zero, a negative count or one atoi cannot read (which gives 0)
    // becomes 1.
    int runs = argc == 3 ? std::max(1, std::atoi(argv[2])) : 1;
    double reference = 0;
    std::printf("| choice | seconds | CPU s | bytes | size / zlib 6 |\n|---|---:|---:|---:|---:|\n");
    for (const Row& row : rows) {
        host::Deflated out;
        double seconds = 0;
        double cpu = 0;
        // Wall and CPU times are minimised separately, so the printed pair can come from two
        // different runs; run 0 seeds both minima.
        for (int run = 0; run < runs; ++run) {
            double cpuStart = CpuSeconds();
            auto start = std::chrono::steady_clock::now();
            out = host::Deflate(data, row.choice);
            double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            double cpuTook = CpuSeconds() - cpuStart;
            seconds = run == 0 ? took : std::min(seconds, took);
            cpu = run == 0 ? cpuTook : std::min(cpu, cpuTook);
        }
        std::string back;
        // A result passes only if it inflates to exactly the sheet's length, matches it byte for
        // byte and carries the sheet's CRC-32. The first failure prints its row and exits with 1,
        // and the rows after it are not measured.
        if (!host::InflateExactly(out.bytes, data.size(), back) || back != data || out.crc != host::Crc32(data)) {
            std::printf("| %s | does not inflate to the sheet |\n", row.name);
            return 1;
        }
        // Set once, from the first row, whose own ratio therefore prints as 1.000.
        if (reference == 0) {
            reference = static_cast<double>(out.bytes.size());
        }
        // For example, if zlib 6 gave 1,000,000 bytes and this row gave 1,100,000 bytes, the last
        // column is 1.100.
        std::printf("| %s | %.3f | %.3f | %zu | %.3f |\n", row.name, seconds, cpu, out.bytes.size(),
                    out.bytes.size() / reference);
    }
}
