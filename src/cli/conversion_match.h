// What to tell a user whose -c names no conversion exactly: the labels it could mean.
#pragma once

#include <string>
#include <vector>

namespace cli {

// The labels in which text begins a word (any letter case): those that begin with it first, then
// the others, each in catalogue order.
std::vector<std::string> LabelsMatching(const std::string& text);

// The usage error for a -c that FindConversion does not accept: the matching labels when there are
// any, so that "-c inch" lists the conversions from and to inches.
std::string UnknownConversionText(const std::string& text);

}  // namespace cli
