// Numbers as text, independent of the locale: the shortest text that reads back as the same double.
#pragma once

#include <string>

namespace host {

// "25.4", "-0.5", "1e+300": the spelling of std::to_chars; never a decimal comma.
std::string ShortestText(double value);

}  // namespace host
