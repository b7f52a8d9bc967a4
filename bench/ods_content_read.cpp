// Reading one content.xml into its table, by the content scanner and by expat alone, taking turns:
// the median wall and CPU time of each (the CPU time counts both halves of a large part).
//   ods_content_read CONTENT.XML [RUNS [scanner|expat]]
// e.g. unzip -p large.ods content.xml > /tmp/content.xml; one of the two alone for callgrind.
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host/ods/content_part.h"
#include "host/ods/content_reading.h"

namespace {

double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: ods_content_read CONTENT.XML [RUNS [scanner|expat]]\n");
        return 2;
    }
    std::ifstream file(argv[1], std::ios::binary);
    std::stringstream bytes;
    bytes << file.rdbuf();
    const std::string xml = bytes.str();
    int runs = argc > 2 ? std::stoi(argv[2]) : 5;
    const std::string only = argc > 3 ? argv[3] : "";
    const char* names[] = {"scanner", "expat"};
    std::vector<double> wall[2];
    std::vector<double> cpu[2];
    for (int run = 0; run < runs; ++run) {
        for (int way = 0; way < 2; ++way) {
            if (!only.empty() && only != names[way]) {
                continue;
            }
            host::ods::SetContentReading(way == 0 ? host::ods::ContentReading::Scanner
                                                  : host::ods::ContentReading::Expat);
            double cpuBefore = CpuSeconds();
            auto start = std::chrono::steady_clock::now();
            host::ods::ContentPart part{std::string(xml)};
            wall[way].push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
            cpu[way].push_back(CpuSeconds() - cpuBefore);
        }
    }
    for (int way = 0; way < 2; ++way) {
        if (wall[way].empty()) {
            continue;
        }
        std::printf("%-8s wall %.3f s  cpu %.3f s  (median of %d)\n", names[way], Median(wall[way]), Median(cpu[way]),
                    runs);
    }
    return 0;
}
