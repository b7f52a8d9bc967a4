// LibreOffice headless, as an independent reader and writer of .ods files in tests: one soffice
// process for all the files of a call, with a private profile (never the user's).
#pragma once

#include <string>
#include <vector>

namespace ods_test {

// Whether soffice can be run here.
bool HaveLibreOffice();
// Converts files into folder with one soffice run; filter as for --convert-to ("ods", "xlsx").
// False when soffice failed.
bool LibreOfficeConvert(const std::vector<std::string>& files, const std::string& filter, const std::string& folder,
                        const std::string& profile);
// Every sheet of the files as CSV of stored values (not as shown), into folder as
// "<name>-<sheet>.csv"; the rows of one sheet's CSV.
bool LibreOfficeCsv(const std::vector<std::string>& files, const std::string& folder, const std::string& profile);
std::vector<std::vector<std::string>> ReadCsv(const std::string& path);

}  // namespace ods_test
