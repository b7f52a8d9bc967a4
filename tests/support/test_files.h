// Files and zip archives for the tests of every format: bytes written and read whole, a folder's
// entry names, archives written from their entries and read back entry by entry, as stored and
// uncompressed.
#pragma once

#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace testing_support {

// The file's bytes; empty when it cannot be read.
std::string ReadFile(const std::filesystem::path& path);
void WriteFile(const std::filesystem::path& path, const std::string& bytes);
// The names of the entries directly in the folder.
std::set<std::string> Names(const std::filesystem::path& folder);

using Parts = std::vector<std::pair<std::string, std::string>>;  // entry name, content

// Writes the entries, deflated, in order ("mimetype" stored). stored: all written without compression.
void WriteZip(const std::string& path, const Parts& parts, bool stored = false);
// The entries of a zip as they are stored: name, and (compressed bytes, uncompressed bytes).
struct Entry {
    std::string name;
    std::string raw;   // as stored in the archive
    std::string data;  // uncompressed
    bool operator==(const Entry&) const = default;
};
std::vector<Entry> ReadZip(const std::string& path);

}  // namespace testing_support
