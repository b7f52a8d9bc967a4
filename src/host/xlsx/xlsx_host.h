// The default spreadsheet host: real .xlsx and .xlsm workbooks, read and written directly.
#pragma once

#include <memory>

#include "host/host.h"
#include "host/number_locale.h"

namespace host::xlsx {

class XlsxHost : public HostClass {
public:
    // prompt is the host's window in which the user highlights a block of cells; locale decides
    // the separators of displayed texts.
    explicit XlsxHost(RangePrompt prompt = {}, NumberLocale locale = NumberLocale::EnUs());

    // Always succeeds.
    std::shared_ptr<Application> CreateObject() override;
    // Always fails: this host sees no other instance.
    std::shared_ptr<Application> GetObject() override;

private:
    RangePrompt m_prompt;
    NumberLocale m_locale;
};

}  // namespace host::xlsx
