// The shared strings part (xl/sharedStrings.bin): the plain text of every item, rich text runs
// and phonetic text left out, as the .xlsx host's shared strings hold them. The items are
// counted, not taken from the part's header.
#pragma once

#include <string_view>

#include "host/containers/opc/shared_strings.h"

namespace host::xlsb {

// Throws RecordError.
SharedStrings ParseSharedStrings(std::string_view bytes);

}  // namespace host::xlsb
