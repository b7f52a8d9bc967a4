#include "zip_parts.h"

#include <zip.h>

#include <memory>

namespace fuzz {

namespace {

// Parts larger than this are not unpacked: the mutator keeps to what it can rebuild quickly.
constexpr zip_uint64_t kLargestPart = 8u << 20;

}  // namespace

std::optional<std::vector<Part>> ReadParts(const uint8_t* data, size_t size) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(data, size, 0, &error);
    if (!source) {
        return std::nullopt;
    }
    zip_t* archive = zip_open_from_source(source, ZIP_RDONLY, &error);
    if (!archive) {
        zip_source_free(source);
        return std::nullopt;
    }
    std::unique_ptr<zip_t, decltype(&zip_discard)> closer(archive, zip_discard);
    std::vector<Part> parts;
    zip_int64_t count = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t stat;
        if (zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &stat) != 0 || !(stat.valid & ZIP_STAT_SIZE) ||
            stat.size > kLargestPart) {
            return std::nullopt;
        }
        std::unique_ptr<zip_file_t, decltype(&zip_fclose)> file(
            zip_fopen_index(archive, static_cast<zip_uint64_t>(i), 0), zip_fclose);
        Part part{stat.name ? stat.name : "", std::string(stat.size, '\0')};
        if (!file || zip_fread(file.get(), part.bytes.data(), stat.size) != static_cast<zip_int64_t>(stat.size)) {
            return std::nullopt;
        }
        parts.push_back(std::move(part));
    }
    return parts;
}

std::string WriteParts(const std::vector<Part>& parts, bool deflate) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
    if (!buffer) {
        return {};
    }
    zip_source_keep(buffer);
    std::unique_ptr<zip_source_t, decltype(&zip_source_free)> keeper(buffer, zip_source_free);
    zip_t* archive = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
    if (!archive) {
        return {};
    }
    for (const Part& part : parts) {
        zip_source_t* source = zip_source_buffer(archive, part.bytes.data(), part.bytes.size(), 0);
        zip_int64_t index = source ? zip_file_add(archive, part.name.c_str(), source, ZIP_FL_ENC_GUESS) : -1;
        if (index < 0) {
            zip_source_free(source);
            continue;  // a name libzip refuses (empty, twice): leave the part out
        }
        zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), deflate ? ZIP_CM_DEFLATE : ZIP_CM_STORE, 1);
    }
    if (zip_close(archive) != 0) {
        zip_discard(archive);
        return {};
    }
    zip_stat_t stat;
    if (zip_source_stat(buffer, &stat) != 0 || zip_source_open(buffer) != 0) {
        return {};
    }
    std::string bytes(stat.size, '\0');
    zip_int64_t got = zip_source_read(buffer, bytes.data(), stat.size);
    zip_source_close(buffer);
    return got == static_cast<zip_int64_t>(stat.size) ? bytes : std::string();
}

}  // namespace fuzz
