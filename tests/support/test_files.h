// Files and zip archives for the tests of every format: bytes written and read whole, archives
// written from their entries and read back entry by entry, as stored and uncompressed.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace testing_support {

using Parts = std::vector<std::pair<std::string, std::string>>;  // entry name, content

// Writes the entries, deflated, in order ("mimetype" stored). stored: all written without compression.
void WriteZip(const std::string& path, const Parts& parts, bool stored = false);
// The file's bytes; empty when it cannot be read.
std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& bytes);
// The entries of a zip as they are stored: name, and (compressed bytes, uncompressed bytes).
struct Entry {
    std::string name;
    std::string raw;   // as stored in the archive
    std::string data;  // uncompressed
};
std::vector<Entry> ReadZip(const std::string& path);

}  // namespace testing_support
