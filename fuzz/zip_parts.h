// A zip package as a list of named parts, in memory, for the workbook fuzzers' mutator.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace fuzz {

struct Part {
    std::string name;
    std::string bytes;
};

// The parts of a zip held in memory; none when it is no zip or a part cannot be read.
std::optional<std::vector<Part>> ReadParts(const uint8_t* data, size_t size);

// A zip of the parts, stored or deflated; empty when libzip refuses.
std::string WriteParts(const std::vector<Part>& parts, bool deflate);

}  // namespace fuzz
