// The default spreadsheet host: workbook files read and written directly, each by the reader of
// its format (open_workbook.h). Save rewrites only what changed; the new file replaces the old one
// only once it is complete (safe_save.h).
#pragma once

#include <memory>

#include "host/contract/host.h"
#include "host/files/open_options.h"

namespace host {

class FileHost : public HostClass {
public:
    // prompt is the host's window in which the user highlights a block of cells.
    explicit FileHost(RangePrompt prompt = {}, OpenOptions options = {});

    // Always succeeds.
    std::shared_ptr<Application> CreateObject() override;
    // Always fails: this host sees no other instance.
    std::shared_ptr<Application> GetObject() override;

private:
    RangePrompt m_prompt;
    OpenOptions m_options;
};

}  // namespace host
