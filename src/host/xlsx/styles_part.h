// The styles part (xl/styles.xml) as far as displayed text needs it: the number format of every
// cell format (xf), each format code parsed once.
#pragma once

#include <string_view>

#include "host/containers/opc/cell_styles.h"

namespace host::xlsx {

// Reads the part. Throws XmlError.
Styles ParseStyles(std::string_view xml);

}  // namespace host::xlsx
