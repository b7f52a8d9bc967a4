// Raw deflate (the zip entry method 8) for whole parts held in memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "host/files/deflate_choice.h"

namespace host {

// libdeflate's level for written XML. Why (bench/README.md): 1-4 are slower or 4-10% larger, 6 takes a third longer.
inline constexpr int kXmlLevel = 5;

struct Deflated {
    std::string bytes;
    uint32_t crc = 0;
    uint64_t size = 0;  // uncompressed
};

// Where a part of this size is cut to be deflated in pieces side by side, as fractions of its
// size; none when it is deflated in one piece (as small parts are). With libdeflate the pieces
// before the last are a little smaller: they take extra work to be joined.
std::vector<double> PieceCuts(uint64_t size, const DeflateChoice& choice);

Deflated Deflate(std::string_view data, const DeflateChoice& choice);
// The pieces one after the other, as one stream; each piece is deflated on a thread of its own.
Deflated Deflate(const std::vector<std::string_view>& pieces, const DeflateChoice& choice);
// The pieces make(0) to make(count - 1) one after the other, as one stream. Each piece is made and
// deflated on one of choice.threads threads and dropped once deflated, so that a part written in
// many pieces is never held whole.
Deflated Deflate(size_t count, const std::function<std::string(size_t)>& make, const DeflateChoice& choice);

// Inflates into exactly size bytes; false when the data is not a deflate stream of that length.
bool InflateExactly(std::string_view compressed, uint64_t size, std::string& out);

uint32_t Crc32(std::string_view data);

}  // namespace host
