// SHA-256 of a file's bytes, as lowercase hex (OpenSSL's libcrypto does the hashing).
#pragma once

#include <optional>
#include <string>

namespace history {

// Of the file open at fd, read from its start with pread (the descriptor's offset stays where it
// is); empty when it cannot be read.
std::optional<std::string> Sha256OfDescriptor(int fd);
// Of the file at path; empty when it cannot be opened or read.
std::optional<std::string> Sha256OfFile(const std::string& path);

}  // namespace history
