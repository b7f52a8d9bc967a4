// Where the engine's time goes on one workbook: opening, reading the sheets, converting every
// sheet and saving, each timed on its own. Works on a copy; the file itself is left as it is.
//   xlsx_phases FACTOR FILE [RUNS] [expat|threads=N]
// "expat" reads the .xlsx sheets with expat alone, without the sheet scanner, to compare;
// "threads=N" converts with N threads, as quorvane-convert --jobs N does. Converted cells are
// counted, as quorvane-convert counts them.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "conversion_by_factor.h"
#include "convert/range_conversion.h"
#include "host/file_host/file_host.h"
#include "host/xlsx/worksheet_reading.h"

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: xlsx_phases FACTOR FILE [RUNS] [expat|threads=N]\n");
        return 2;
    }
    int conversion = ConversionByFactor(std::atof(argv[1]));
    if (conversion < 0) {
        std::fprintf(stderr, "xlsx_phases: no conversion multiplies by %s\n", argv[1]);
        return 2;
    }
    int runs = argc > 3 ? std::atoi(argv[3]) : 1;
    size_t threads = 1;
    if (argc > 4 && std::string(argv[4]) == "expat") {
        host::xlsx::SetSheetReading(host::xlsx::SheetReading::Expat);
    } else if (argc > 4 && std::string(argv[4]).rfind("threads=", 0) == 0) {
        threads = static_cast<size_t>(std::atoi(argv[4] + 8));
    }
    // The copy keeps the file's extension: .ods files go through the same phases.
    std::string copy = std::string(argv[2]) + ".phases" + std::filesystem::path(argv[2]).extension().string();
    using Clock = std::chrono::steady_clock;
    auto seconds = [](Clock::time_point from, Clock::time_point to) {
        return std::chrono::duration<double>(to - from).count();
    };
    std::printf("open   read   convert save   total\n");
    for (int attempt = 0; attempt < runs; ++attempt) {
        std::filesystem::copy_file(argv[2], copy, std::filesystem::copy_options::overwrite_existing);
        host::FileHost hostClass;
        auto app = hostClass.CreateObject();
        auto t0 = Clock::now();
        auto book = app->Workbooks().Open(copy);
        auto t1 = Clock::now();
        for (const auto& sheet : book->Worksheets()) {
            sheet->UsedRect();
        }
        auto t2 = Clock::now();
        size_t cells = 0;
        convert::RangeConversion run([conversion] { return conversion; }, host::NumberLocale::EnUs(),
                                     [&cells](const convert::ConvertedCell&) { ++cells; });
        run.SetSheetThreads(threads);
        run.ConvertEntireWorkbook(*book);
        auto t3 = Clock::now();
        book->Save();
        auto t4 = Clock::now();
        app->Quit();
        std::printf("%.3f  %.3f  %.3f  %.3f  %.3f  %zu cells\n", seconds(t0, t1), seconds(t1, t2), seconds(t2, t3),
                    seconds(t3, t4), seconds(t0, t4), cells);
    }
    std::filesystem::remove(copy);
    host::xlsx::SheetReadingCounts counts = host::xlsx::ReadingCounts();
    std::printf("sheet parts read: %llu, by the scanner: %llu, as they were inflated: %llu\n",
                static_cast<unsigned long long>(counts.parts), static_cast<unsigned long long>(counts.scanned),
                static_cast<unsigned long long>(counts.scannedInflating));
}
