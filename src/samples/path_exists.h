// Path exists: the existence test of start-up (the hand pointer's file) and of the sample loader.
#pragma once

#include <string>

namespace samples {

// True exactly when the last-modified time of the path, a file or a folder, can be read. Never
// fails: any failure counts as false.
bool PathExists(const std::string& path);

}  // namespace samples
