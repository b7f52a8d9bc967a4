// The program's engine as a peer of the benchmark: converts every sheet of each workbook in place
// with the xlsx host, the way the conversion run does (a new instance per file).
//   xlsx_peer FACTOR FILE...      FACTOR 2.54 is "Inch To Centimeter"
// Prints one line per file; exits 1 when any file failed.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "conversion_by_factor.h"
#include "convert/range_conversion.h"
#include "host/file_host/file_host.h"

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: xlsx_peer FACTOR FILE...\n");
        return 2;
    }
    int conversion = ConversionByFactor(std::atof(argv[1]));
    if (conversion < 0) {
        std::fprintf(stderr, "xlsx_peer: no conversion multiplies by %s\n", argv[1]);
        return 2;
    }
    host::FileHost hostClass;
    int failed = 0;
    for (int i = 2; i < argc; ++i) {
        auto app = hostClass.CreateObject();
        try {
            auto book = app->Workbooks().Open(argv[i]);
            size_t converted = 0;
            convert::RangeConversion run([conversion] { return conversion; }, host::NumberLocale::EnUs(),
                                         [&converted](const convert::ConvertedCell&) { ++converted; });
            run.ConvertEntireWorkbook(*book);
            book->Save();
            std::printf("%s: %zu cells converted\n", argv[i], converted);
        } catch (const host::Failure& failure) {
            std::fprintf(stderr, "%s: %s\n", argv[i], failure.Description().c_str());
            ++failed;
        }
        app->Quit();
    }
    return failed ? 1 : 0;
}
