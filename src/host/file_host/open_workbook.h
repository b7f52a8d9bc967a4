// Opening a workbook file with the reader of its real format, whatever its name says: the first
// bytes of the file, and then the package's or compound file's own declarations, decide. Every
// workbook is saved in the format it was read in, under its own name.
//
// This is the one place that knows every format; a new format is one more case here and a
// folder of its own beside xlsx/.
#pragma once

#include <memory>
#include <string>

#include "host/contract/host.h"
#include "host/files/open_options.h"

namespace host {

// Fails with a refusal naming the file when it is missing, unreadable, open in another
// application, of no format this program converts, encrypted or damaged; the file is not
// touched.
std::shared_ptr<Workbook> OpenWorkbookFile(const std::string& path, const OpenOptions& options);

}  // namespace host
