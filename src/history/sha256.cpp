/*
 * Hashes a file's bytes with SHA-256 through libcrypto's EVP interface and writes the digest as
 * lowercase hex. Sha256OfFile opens the path read-only and passes the descriptor to
 * Sha256OfDescriptor, which reads from offset zero with pread, so the descriptor's own offset is
 * not moved. Both return no value when opening, reading or digesting fails.
 */
#include "history/sha256.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <vector>

namespace history {

std::optional<std::string> Sha256OfDescriptor(int fd) {
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1) {
        return std::nullopt;
    }
    // One buffer per thread: a fresh large one per file costs more than hashing a small workbook.
    thread_local std::vector<unsigned char> buffer(size_t{1} << 17);
    // The offset grows by each read's count until pread returns 0 at end of file; an EINTR retries
    // the same offset.
    for (off_t offset = 0;;) {
        ssize_t got = pread(fd, buffer.data(), buffer.size(), offset);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return std::nullopt;
        }
        if (got == 0) {
            break;
        }
        EVP_DigestUpdate(context.get(), buffer.data(), static_cast<size_t>(got));
        offset += got;
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(context.get(), digest, &length) != 1) {
        return std::nullopt;
    }
    // Each byte becomes two characters, high nibble first, so a 32-byte digest gives 64
    // characters.
    static const char kHex[] = "0123456789abcdef";
    std::string text;
    for (unsigned int i = 0; i < length; ++i) {
        text += kHex[digest[i] >> 4];
        text += kHex[digest[i] & 15];
    }
    return text;
}

std::optional<std::string> Sha256OfFile(const std::string& path) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return std::nullopt;
    }
    std::optional<std::string> digest = Sha256OfDescriptor(fd);
    close(fd);
    return digest;
}

}  // namespace history
