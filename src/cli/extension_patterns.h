// The extension patterns of --recursive, as --extension gives them.
#pragma once

#include <string>
#include <vector>

namespace cli {

// "xl*,ods", "*.ods" or ".ods": the patterns without their "*." or ".", blanks and empty items
// left out. Empty when none is left.
std::vector<std::string> ExtensionPatterns(const std::string& text);

// The patterns as the walk matches names: "*.xl*", "*.ods", ...
std::vector<std::string> NamePatterns(const std::vector<std::string>& extensions);

// "*.xl*, *.ods, *.ots", for messages.
std::string PatternsText(const std::vector<std::string>& extensions);

}  // namespace cli
