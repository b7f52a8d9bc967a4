// Workbooks that another spreadsheet application holds open. Such an application keeps a lock
// file beside the workbook ("~$name" for Excel, ".~lock.name#" for LibreOffice) and writes the
// workbook back when the user saves there; converting it now would lose one side's changes.
#pragma once

#include <string>

namespace host {

// The lock file beside the workbook at path; empty when there is none.
std::string LockFileBeside(const std::string& path);

// Fails with a refusal naming the file and its lock file when another application has it open.
void RefuseWhenOpenElsewhere(const std::string& path);

}  // namespace host
