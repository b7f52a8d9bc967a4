// Moving a formula's text to another cell, as the application does when it fills or copies a
// formula: relative references move with it, absolute ($) ones stay. A reference pushed off the
// sheet becomes #REF!.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace host::xlsx {

// The text (without "=") of formula moved by rows and columns.
std::string ShiftFormula(std::string_view formula, int32_t rows, int32_t columns);

}  // namespace host::xlsx
