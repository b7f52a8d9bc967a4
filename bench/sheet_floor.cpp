// The floor of each step of reading and writing one large sheet part, each on its own, on the same
// bytes: inflating it (libdeflate, then ISA-L as the package does aside), reading it into the table
// from bytes already inflated (two halves side by side) and as it is inflated, and deflating it
// again as a save does (with its format's engine and level). Best wall and CPU time of RUNS runs.
// An .ods file's content.xml and an .xlsb file's sheet part are read into their tables the same ways.
//   sheet_floor FILE.xlsx PART [RUNS]       e.g. sheet_floor large.xlsx xl/worksheets/sheet1.xml 5
//   sheet_floor FILE.ods content.xml [RUNS]
//   sheet_floor FILE.xlsb PART [RUNS]       e.g. sheet_floor large.xlsb xl/worksheets/sheet1.bin 5
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <memory>
#include <string>

#include "host/containers/zip/deflate.h"
#include "host/containers/zip/package.h"
#include "host/ods/content_part.h"
#include "host/ods/content_reading.h"
#include "host/xlsb/sheet_part.h"
#include "host/xlsx/worksheet_part.h"
#include "host/xlsx/worksheet_reading.h"

namespace {

double CpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// prepare runs before each timed step, untimed.
void Time(const char* name, int runs, const std::function<void()>& step, const std::function<void()>& prepare = {}) {
    double wall = 0;
    double cpu = 0;
    for (int run = 0; run < runs; ++run) {
        if (prepare) {
            prepare();
        }
        double cpuStart = CpuSeconds();
        auto start = std::chrono::steady_clock::now();
        step();
        double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        double cpuTook = CpuSeconds() - cpuStart;
        wall = run == 0 ? took : std::min(wall, took);
        cpu = run == 0 ? cpuTook : std::min(cpu, cpuTook);
    }
    std::printf("| %s | %.3f | %.3f |\n", name, wall, cpu);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: sheet_floor FILE.xlsx PART [RUNS]\n");
        return 2;
    }
    int runs = argc > 3 ? std::max(1, std::atoi(argv[3])) : 3;
    host::ZipPackage package(std::make_unique<host::OpenedFile>(argv[1]), {});
    std::string part = argv[2];
    // Enough cell formats and shared strings for any cell of the bench's sheets.
    host::xlsx::WorksheetPart::Context context{1u << 20, 1u << 16, false};
    std::string xml = package.Read(part);
    std::printf("| step (%zu bytes) | wall s | CPU s |\n|---|---:|---:|\n", xml.size());
    Time("inflate, libdeflate", runs, [&] { package.Read(part); });
    Time("inflate, ISA-L aside", runs, [&] { package.ReadInflating(part)->Take(); });
    std::string copy;
    const bool content = part == "content.xml";
    const bool records = part.ends_with(".bin");
    host::xlsb::SheetPart::Context recordContext{1u << 20, 1u << 16};
    Time(
        "read inflated bytes into the table", runs,
        [&] {
            if (content) {
                host::ods::ContentPart{std::move(copy)};
            } else if (records) {
                host::xlsb::SheetPart(std::move(copy), recordContext);
            } else {
                host::xlsx::WorksheetPart(std::move(copy), context);
            }
        },
        [&] { copy = xml; });
    Time("inflate and read as it comes", runs, [&] {
        auto source = package.ReadInflating(part);
        if (content) {
            host::ods::ContentPart{*source};
        } else if (records) {
            host::xlsb::SheetPart(*source, recordContext);
        } else {
            host::xlsx::WorksheetPart(*source, context);
        }
    });
    host::DeflateChoice choice;
    if (records) {
        choice.engine = choice.recordEngine;  // as the .xlsb host saves its records
        choice.level = choice.recordLevel;
    }
    Time("deflate at the save's level", runs, [&] { host::Deflate(xml, choice); });
    if (records) {
        return 0;
    }
    if (content) {
        host::ods::ContentReadingCounts counts = host::ods::ContentCounts();
        std::printf("parts read %llu, by the scanner %llu, as they were inflated %llu\n",
                    static_cast<unsigned long long>(counts.parts), static_cast<unsigned long long>(counts.scanned),
                    static_cast<unsigned long long>(counts.scannedInflating));
        return 0;
    }
    host::xlsx::SheetReadingCounts counts = host::xlsx::ReadingCounts();
    std::printf("parts read %llu, by the scanner %llu, as they were inflated %llu\n",
                static_cast<unsigned long long>(counts.parts), static_cast<unsigned long long>(counts.scanned),
                static_cast<unsigned long long>(counts.scannedInflating));
}
