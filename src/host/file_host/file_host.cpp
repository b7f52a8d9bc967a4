/*
 * FileHost hands out FileApplication instances, each holding its own copy of the prompt and the
 * open options. The one step left to a subclass, OpenWorkbook, passes the path and those options
 * to OpenWorkbookFile. GetObject always throws.
 */
#include "host/file_host/file_host.h"

#include "host/file_host/open_workbook.h"

namespace host {

namespace {

class FileApplication : public Application {
public:
    FileApplication(RangePrompt prompt, OpenOptions options)
        : Application(std::move(prompt)), m_options(std::move(options)) {}

protected:
    std::shared_ptr<Workbook> OpenWorkbook(const std::string& path) override {
        return OpenWorkbookFile(path, m_options);
    }

private:
    OpenOptions m_options;
};

}  // namespace

FileHost::FileHost(RangePrompt prompt, OpenOptions options)
    : m_prompt(std::move(prompt)), m_options(std::move(options)) {}

std::shared_ptr<Application> FileHost::CreateObject() {
    return std::make_shared<FileApplication>(m_prompt, m_options);
}

std::shared_ptr<Application> FileHost::GetObject() {
    // No running instance is ever found, so this throws on every call.
    throw Failure(errors::kCannotCreateObject, "ActiveX component can't create object");
}

}  // namespace host
