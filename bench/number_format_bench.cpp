// Per-call cost of NumberFormat::Format: a million numbers under each of a few typical codes, and the
// heap allocations per call (counted by replacing operator new). Prints one line per code.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <random>
#include <string>
#include <vector>

#include <time.h>

#include "host/text/number_format/number_format.h"

namespace {

size_t g_allocations = 0;

// CPU time of this thread: the machine may be shared, and waiting is not the renderer's cost.
double CpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

}  // namespace

void* operator new(size_t size) {
    ++g_allocations;
    if (void* p = std::malloc(size == 0 ? 1 : size)) {
        return p;
    }
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, size_t) noexcept {
    std::free(p);
}

int main() {
    constexpr int kCount = 1'000'000;
    std::mt19937_64 random(42);
    std::uniform_real_distribution<double> magnitude(-6, 9);
    std::vector<double> values(kCount);
    for (double& v : values) {
        v = std::pow(10.0, magnitude(random)) * (random() % 4 == 0 ? -1 : 1);
    }
    std::vector<double> serials(kCount);
    std::uniform_real_distribution<double> serial(1, 60000);
    for (double& v : serials) {
        v = serial(random);
    }

    const host::NumberLocale locale = host::NumberLocale::EnUs();
    struct Case {
        const char* code;
        const std::vector<double>* values;
    } cases[] = {
        {"General", &values},
        {"0", &values},
        {"#,##0.00", &values},
        {"0.00%", &values},
        {"0.00E+00", &values},
        {"# ?/?", &values},
        {"m/d/yyyy h:mm", &serials},
        {"[h]:mm:ss", &serials},
        {"_(\"$\"* #,##0.00_);_(\"$\"* (#,##0.00);_(\"$\"* \"-\"??_);_(@_)", &values},
    };
    size_t checksum = 0;
    for (const Case& c : cases) {
        host::numfmt::NumberFormat format = host::numfmt::NumberFormat::Parse(c.code);
        size_t allocationsBefore = g_allocations;
        size_t longResults = 0;
        double start = CpuSeconds();
        for (double v : *c.values) {
            std::string text = format.Format(v, locale, false);
            checksum += text.size();
            longResults += text.size() > 15;  // beyond the small-string buffer: the one allocation
        }
        double seconds = CpuSeconds() - start;
        double perCall = seconds / kCount * 1e9;
        double allocations = static_cast<double>(g_allocations - allocationsBefore) / kCount;
        std::printf("%-20.20s %7.1f ns/call  %6.3f s CPU per million  %.3f allocations/call (%.3f long results)\n",
                    c.code, perCall, seconds, allocations, static_cast<double>(longResults) / kCount);
    }
    std::printf("(checksum %zu)\n", checksum);
}
