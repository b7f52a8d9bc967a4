// The shared strings part (xl/sharedStrings.xml): the plain text of every string item, rich
// text runs joined and phonetic runs left out.
#pragma once

#include <string>
#include <string_view>

#include "host/containers/opc/shared_strings.h"

namespace host::xlsx {

// Reads the part. Throws XmlError.
SharedStrings ParseSharedStrings(std::string_view xml);

// Decodes the _xHHHH_ escapes with which the package writes characters XML cannot hold.
std::string DecodeEscapes(std::string_view text);

}  // namespace host::xlsx
