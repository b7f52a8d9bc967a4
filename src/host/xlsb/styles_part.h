// The styles part (xl/styles.bin) as far as displayed text needs it: the number format codes and
// the number format of every cell format, as the .xlsx host's styles hold them.
#pragma once

#include <string_view>

#include "host/containers/opc/cell_styles.h"

namespace host::xlsb {

// Throws RecordError.
Styles ParseStylesPart(std::string_view bytes);

}  // namespace host::xlsb
