// The .xlsb reader and writer on fuzzed binary workbooks: everything read, then the converting
// round trip (convert_round_trip.h). The mutator changes one part of the package at a time, so
// that the record readers see near-valid records.
#include <cstdint>

#include "convert_round_trip.h"
#include "fuzz_check.h"
#include "fuzz_workbook.h"
#include "host/file_host/file_host.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const fuzz::ScratchWorkbook file;
    file.Write(data, size);
    {
        host::FileHost hostClass;
        std::shared_ptr<host::Application> app = hostClass.CreateObject();
        try {
            fuzz::ReadEverything(*app->Workbooks().Open(file.Path()));
        } catch (const host::Failure& failure) {
            fuzz::Require(!failure.Description().empty(), "a refusal says why");
            app->Quit();
            return 0;
        }
        app->Quit();
    }
    fuzz::ConvertRoundTrip(data, size);
    return 0;
}
