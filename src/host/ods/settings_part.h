// settings.xml of an OpenDocument spreadsheet: which table was active when it was saved.
#pragma once

#include <string>
#include <string_view>

namespace host::ods {

// The name of the view's active table (config item "ActiveTable"); empty when there is none.
// Throws XmlError.
std::string ActiveTableName(std::string_view settingsXml);

}  // namespace host::ods
