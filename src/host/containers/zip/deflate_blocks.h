// Where a raw deflate stream's final block starts, found by walking its blocks and decoding their
// symbols without writing what they hold: several times faster than inflating, which is what
// joining streams deflated on their own needs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace host {

struct FinalBlock {
    uint64_t headerBit = 0;  // from the stream's start, counting each byte from its lowest bit
    int unusedBits = 0;      // the bits of the last byte after the final block (0-7)

    friend bool operator==(const FinalBlock&, const FinalBlock&) = default;
};

// The stream's final block when the stream is one whole deflate stream that inflates to exactly
// size bytes and ends in its last byte. Nothing when it is not, or when the walk does not take it
// as far as that (it asks more of a stream than inflating does, never less): the caller then asks
// an inflater.
std::optional<FinalBlock> FindFinalBlock(std::string_view stream, uint64_t size);

// The same found by zlib's inflate (as zlib's gzjoin example does), which accepts whatever zlib does.
std::optional<FinalBlock> FindFinalBlockByInflating(std::string_view stream, uint64_t size);

}  // namespace host
