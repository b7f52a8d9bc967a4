#include "host/xlsx/xlsx_host.h"

namespace host::xlsx {

namespace {

// Placeholder until the workbook reader lands: every open fails.
class XlsxApplication : public Application {
public:
    using Application::Application;

protected:
    std::shared_ptr<Workbook> OpenWorkbook(const std::string& path) override {
        throw Failure(errors::kHostError, "'" + path + "' cannot be opened yet: the .xlsx reader is not built.");
    }
};

}  // namespace

XlsxHost::XlsxHost(RangePrompt prompt, NumberLocale locale) : m_prompt(std::move(prompt)), m_locale(std::move(locale)) {}

std::shared_ptr<Application> XlsxHost::CreateObject() { return std::make_shared<XlsxApplication>(m_prompt); }

std::shared_ptr<Application> XlsxHost::GetObject() {
    throw Failure(errors::kCannotCreateObject, "ActiveX component can't create object");
}

}  // namespace host::xlsx
