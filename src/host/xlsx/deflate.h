// Raw deflate (the zip entry method 8) for whole parts held in memory.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace host::xlsx {

// The default is what the benchmark chose (bench/README.md): on converted worksheets libdeflate at
// level 5 is about three times faster than zlib's default level and a tenth smaller; its lower
// levels are slower on such XML, and zlib on two threads is either slower or larger.
struct DeflateChoice {
    enum class Engine { Libdeflate, Zlib };
    Engine engine = Engine::Libdeflate;
    int level = 5;
    // Zlib only: the part is cut into pieces deflated side by side and joined by full flushes.
    int threads = 1;
};

struct Deflated {
    std::string bytes;
    uint32_t crc = 0;
    uint64_t size = 0;  // uncompressed
};

Deflated Deflate(std::string_view data, const DeflateChoice& choice);

// Inflates into exactly size bytes; false when the data is not a deflate stream of that length.
bool InflateExactly(std::string_view compressed, uint64_t size, std::string& out);

uint32_t Crc32(std::string_view data);

}  // namespace host::xlsx
