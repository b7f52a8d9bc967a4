// --files-from: the names another tool (find, xargs, a cluster's array job) lists for a batch.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace cli {

// The names of source (a file, or "-" for standard input), separated by newlines (a carriage
// return before one is dropped) or with nullSeparated by NUL characters, as find -print0 writes
// them; empty names are passed over. Empty with error set when the source cannot be read.
std::optional<std::vector<std::string>> ReadFileNames(const std::string& source, bool nullSeparated,
                                                      std::string& error);

}  // namespace cli
