// The default spreadsheet host: real .xlsx and .xlsm workbooks, read and written directly.
//
// A file is recognised by its content, whatever its extension. Anything else (a legacy .xls, an
// .xlsb, an OpenDocument file, an encrypted workbook, a damaged or hostile file, a workbook that
// another application holds open) fails to open with a description that names the file and says
// what to do, and the file is not touched. Save rewrites only the worksheets that changed, and in
// them only the changed cells; the new file replaces the old one only once it is complete.
#pragma once

#include <memory>

#include "host/host.h"
#include "host/number_locale.h"
#include "host/xlsx/deflate.h"
#include "host/xlsx/package.h"

namespace host::xlsx {

// Choices that tests and the benchmark make; the defaults are the program's.
struct XlsxOptions {
    DeflateChoice deflate;
    // Test seam: a write into the new file that this answers true for fails as on a full disk.
    WriteFault failWrite;
};

class XlsxHost : public HostClass {
public:
    // prompt is the host's window in which the user highlights a block of cells; locale decides
    // the separators of displayed texts.
    explicit XlsxHost(RangePrompt prompt = {}, NumberLocale locale = NumberLocale::EnUs(), XlsxOptions options = {});

    // Always succeeds.
    std::shared_ptr<Application> CreateObject() override;
    // Always fails: this host sees no other instance.
    std::shared_ptr<Application> GetObject() override;

private:
    RangePrompt m_prompt;
    NumberLocale m_locale;
    XlsxOptions m_options;
};

}  // namespace host::xlsx
