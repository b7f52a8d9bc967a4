// Opening a workbook from arbitrary bytes and reading everything in it: the archive, the workbook
// and its relationships, shared strings, styles and number formats, and every worksheet.
// A workbook may be refused, but only with host::Failure and a description; whatever opens reads
// as UTF-8 with every present cell inside the used range.
#include <cstdint>

#include "fuzz_check.h"
#include "fuzz_workbook.h"
#include "host/file_host/file_host.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const fuzz::ScratchWorkbook file;
    file.Write(data, size);
    host::FileHost hostClass;
    std::shared_ptr<host::Application> app = hostClass.CreateObject();
    try {
        std::shared_ptr<host::Workbook> book = app->Workbooks().Open(file.Path());
        fuzz::ReadEverything(*book);
    } catch (const host::Failure& failure) {
        fuzz::Require(!failure.Description().empty(), "a refusal says why");
    }
    app->Quit();
    return 0;
}
