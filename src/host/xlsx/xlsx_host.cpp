#include "host/xlsx/xlsx_host.h"

#include "host/xlsx/xlsx_workbook.h"

namespace host::xlsx {

namespace {

class XlsxApplication : public Application {
public:
    XlsxApplication(RangePrompt prompt, BookOptions options)
        : Application(std::move(prompt)), m_options(std::move(options)) {}

protected:
    std::shared_ptr<Workbook> OpenWorkbook(const std::string& path) override {
        return std::make_shared<XlsxWorkbook>(path, m_options);
    }

private:
    BookOptions m_options;
};

}  // namespace

XlsxHost::XlsxHost(RangePrompt prompt, NumberLocale locale, XlsxOptions options)
    : m_prompt(std::move(prompt)), m_locale(std::move(locale)), m_options(std::move(options)) {}

std::shared_ptr<Application> XlsxHost::CreateObject() {
    return std::make_shared<XlsxApplication>(m_prompt, BookOptions{m_locale, m_options.deflate, m_options.failWrite});
}

std::shared_ptr<Application> XlsxHost::GetObject() {
    throw Failure(errors::kCannotCreateObject, "ActiveX component can't create object");
}

}  // namespace host::xlsx
