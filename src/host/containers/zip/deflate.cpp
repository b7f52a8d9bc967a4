#include "host/containers/zip/deflate.h"

#include <isa-l/igzip_lib.h>
#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

#include "host/containers/zip/deflate_blocks.h"
#include "host/files/side_by_side.h"

namespace host {

namespace {

struct CompressorFree {
    void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
};
struct DecompressorFree {
    void operator()(libdeflate_decompressor* d) const { libdeflate_free_decompressor(d); }
};

static_assert(DeflateChoice{}.level == kXmlLevel, "the files layer's default choice is the zip layer's level");

// Parts below this size per piece are not worth a thread.
constexpr size_t kSmallestPiece = size_t{1} << 20;
constexpr size_t kLargestPiece = size_t{1} << 30;  // zlib counts in 32 bits

std::string DeflateWithLibdeflate(std::string_view data, int level) {
    std::unique_ptr<libdeflate_compressor, CompressorFree> compressor(libdeflate_alloc_compressor(level));
    if (!compressor) {
        throw std::bad_alloc();
    }
    // XML shrinks at least fourfold; only output that does not is deflated again into the bound.
    // The room is never cleared first: only what libdeflate writes is ever read, or even touched.
    size_t room = data.size() / 4 + 4096;
    auto out = std::make_unique_for_overwrite<char[]>(room);
    size_t written = libdeflate_deflate_compress(compressor.get(), data.data(), data.size(), out.get(), room);
    if (written == 0) {
        room = libdeflate_deflate_compress_bound(compressor.get(), data.size());
        out = std::make_unique_for_overwrite<char[]>(room);
        written = libdeflate_deflate_compress(compressor.get(), data.data(), data.size(), out.get(), room);
    }
    std::string result;
    result.reserve(written + 8);  // room for the stored block that makes the piece joinable
    result.assign(out.get(), written);
    return result;
}

// libdeflate writes whole streams, whose last block is marked final. So that another piece can
// follow, that block's mark is cleared and an empty stored block brings the stream to a byte
// boundary, as a sync flush does.
void MakeJoinable(std::string& stream, size_t size) {
    std::optional<FinalBlock> found = FindFinalBlock(stream, size);
    if (!found) {
        found = FindFinalBlockByInflating(stream, size);
    }
    if (!found) {
        throw std::logic_error("a deflated piece does not inflate to itself");
    }
    auto* bytes = reinterpret_cast<unsigned char*>(stream.data());
    bytes[found->headerBit / 8] =
        static_cast<unsigned char>(bytes[found->headerBit / 8] & ~(1u << found->headerBit % 8));
    if (found->unusedBits > 0) {
        bytes[stream.size() - 1] = static_cast<unsigned char>(bytes[stream.size() - 1] & (0xFFu >> found->unusedBits));
    }
    // The stored block's three header bits (not final, stored) are zeros, in the last byte's unused
    // bits when they are enough and in a byte of their own otherwise; then LEN 0 and NLEN.
    if (found->unusedBits < 3) {
        stream += '\0';
    }
    stream.append("\0\0\xFF\xFF", 4);
}

// One piece of a zlib stream: raw deflate ending in a full flush (or the final block), so that
// pieces deflated on their own concatenate into one valid stream.
std::string DeflatePiece(std::string_view piece, int level, bool last) {
    z_stream stream{};
    if (deflateInit2(&stream, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        throw std::bad_alloc();
    }
    std::string out(deflateBound(&stream, piece.size()) + 16, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(piece.data()));
    stream.avail_in = static_cast<uInt>(piece.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    int result = deflate(&stream, last ? Z_FINISH : Z_FULL_FLUSH);
    size_t written = out.size() - stream.avail_out;
    deflateEnd(&stream);
    if (result != (last ? Z_STREAM_END : Z_OK)) {
        throw std::runtime_error("deflate failed");
    }
    out.resize(written);
    return out;
}

// ISA-L ends a piece that is not the last with a sync flush rather than a final block: pieces
// deflated on their own follow one another in one stream as they are.
std::string DeflateWithIsal(std::string_view piece, int level, bool last) {
    static constexpr uint32_t kLevelBuffer[] = {ISAL_DEF_LVL0_DEFAULT, ISAL_DEF_LVL1_DEFAULT, ISAL_DEF_LVL2_DEFAULT,
                                                ISAL_DEF_LVL3_DEFAULT};
    level = std::clamp(level, ISAL_DEF_MIN_LEVEL, ISAL_DEF_MAX_LEVEL);
    std::vector<uint8_t> levelBuffer(kLevelBuffer[level]);
    isal_zstream stream{};
    isal_deflate_init(&stream);
    stream.level = static_cast<uint32_t>(level);
    stream.level_buf = levelBuffer.data();
    stream.level_buf_size = static_cast<uint32_t>(levelBuffer.size());
    stream.end_of_stream = last ? 1 : 0;
    stream.flush = last ? NO_FLUSH : SYNC_FLUSH;
    stream.next_in = reinterpret_cast<uint8_t*>(const_cast<char*>(piece.data()));
    stream.avail_in = static_cast<uint32_t>(piece.size());
    // Records shrink at least twofold; output that does not gets more room as it goes.
    std::string out(piece.size() / 2 + 4096, '\0');
    size_t written = 0;
    for (;;) {
        stream.next_out = reinterpret_cast<uint8_t*>(out.data()) + written;
        stream.avail_out = static_cast<uint32_t>(std::min<size_t>(out.size() - written, UINT32_MAX));
        uint32_t room = stream.avail_out;
        if (isal_deflate(&stream) != COMP_OK) {
            throw std::runtime_error("deflate failed");
        }
        written += room - stream.avail_out;
        // Room left over means everything given has been written, the flush or final block too.
        if (stream.avail_in == 0 && stream.avail_out > 0 && (!last || stream.internal_state.state == ZSTATE_END)) {
            break;
        }
        out.resize(out.size() * 2);
    }
    out.resize(written);
    out.shrink_to_fit();
    return out;
}

std::string DeflateOnePiece(std::string_view piece, const DeflateChoice& choice, bool last) {
    if (choice.engine == DeflateChoice::Engine::Zlib) {
        return DeflatePiece(piece, choice.level, last);
    }
    if (choice.engine == DeflateChoice::Engine::Isal) {
        return DeflateWithIsal(piece, choice.level, last);
    }
    std::string out = DeflateWithLibdeflate(piece, choice.level);
    if (!last) {
        MakeJoinable(out, piece.size());
    }
    return out;
}

// The pieces cut smaller where one is too large for zlib's counters.
std::vector<std::string_view> Bounded(const std::vector<std::string_view>& pieces) {
    std::vector<std::string_view> out;
    for (std::string_view piece : pieces) {
        do {
            out.push_back(piece.substr(0, kLargestPiece));
            piece.remove_prefix(out.back().size());
        } while (!piece.empty());
    }
    return out;
}

}  // namespace

uint32_t Crc32(std::string_view data) {
    return libdeflate_crc32(0, data.data(), data.size());
}

std::vector<double> PieceCuts(uint64_t size, const DeflateChoice& choice) {
    auto count = static_cast<size_t>(std::clamp<uint64_t>(size / kSmallestPiece, 1, std::max(choice.threads, 1)));
    // Measured with libdeflate at level 5 on a converted sheet: splicing and deflating half of it
    // take a twelfth longer when the half is then made joinable.
    double last = choice.engine == DeflateChoice::Engine::Libdeflate ? 1.08 : 1.0;
    std::vector<double> cuts;
    for (size_t i = 1; i < count; ++i) {
        cuts.push_back(static_cast<double>(i) / (static_cast<double>(count - 1) + last));
    }
    return cuts;
}

Deflated Deflate(std::string_view data, const DeflateChoice& choice) {
    std::vector<std::string_view> pieces;
    size_t begin = 0;
    for (double cut : PieceCuts(data.size(), choice)) {
        auto end = static_cast<size_t>(cut * static_cast<double>(data.size()));
        pieces.push_back(data.substr(begin, end - begin));
        begin = end;
    }
    pieces.push_back(data.substr(begin));
    return Deflate(pieces, choice);
}

namespace {

// Deflated pieces, with the checksum and length of what each holds, joined into one stream.
Deflated Joined(std::vector<std::string>& outputs, const std::vector<uint32_t>& crcs,
                const std::vector<uint64_t>& sizes) {
    Deflated result;
    size_t total = 0;
    for (size_t index = 0; index < outputs.size(); ++index) {
        total += outputs[index].size();
        result.crc =
            index == 0
                ? crcs[0]
                : static_cast<uint32_t>(crc32_combine(result.crc, crcs[index], static_cast<z_off_t>(sizes[index])));
        result.size += sizes[index];
    }
    if (outputs.size() == 1) {
        result.bytes = std::move(outputs[0]);
        return result;
    }
    result.bytes.reserve(total);
    for (auto& piece : outputs) {
        result.bytes += piece;
        std::string().swap(piece);
    }
    return result;
}

}  // namespace

Deflated Deflate(const std::vector<std::string_view>& given, const DeflateChoice& choice) {
    std::vector<std::string_view> pieces = Bounded(given);
    std::vector<std::string> outputs(pieces.size());
    std::vector<uint32_t> crcs(pieces.size());
    std::vector<uint64_t> sizes(pieces.size());
    SideBySide(pieces.size(), [&](size_t index) {
        outputs[index] = DeflateOnePiece(pieces[index], choice, index + 1 == pieces.size());
        crcs[index] = Crc32(pieces[index]);
        sizes[index] = pieces[index].size();
    });
    return Joined(outputs, crcs, sizes);
}

Deflated Deflate(size_t count, const std::function<std::string(size_t)>& make, const DeflateChoice& choice) {
    count = std::max<size_t>(count, 1);
    std::vector<std::string> outputs(count);
    std::vector<uint32_t> crcs(count);
    std::vector<uint64_t> sizes(count);
    std::atomic<size_t> next{0};
    std::atomic<bool> failed{false};
    SideBySide(std::min<size_t>(count, static_cast<size_t>(std::max(choice.threads, 1))), [&](size_t) {
        try {
            for (size_t index = next++; index < count && !failed; index = next++) {
                std::string piece = make(index);
                crcs[index] = Crc32(piece);
                sizes[index] = piece.size();
                std::vector<std::string_view> bounded = Bounded({piece});
                for (size_t part = 0; part < bounded.size(); ++part) {
                    bool last = index + 1 == count && part + 1 == bounded.size();
                    std::string deflated = DeflateOnePiece(bounded[part], choice, last);
                    outputs[index] = part == 0 ? std::move(deflated) : outputs[index] + deflated;
                }
            }
        } catch (...) {
            failed = true;
            throw;
        }
    });
    return Joined(outputs, crcs, sizes);
}

bool InflateExactly(std::string_view compressed, uint64_t size, std::string& out) {
    std::unique_ptr<libdeflate_decompressor, DecompressorFree> decompressor(libdeflate_alloc_decompressor());
    if (!decompressor) {
        throw std::bad_alloc();
    }
    out.assign(size, '\0');
    size_t actual = 0;
    libdeflate_result result = libdeflate_deflate_decompress(decompressor.get(), compressed.data(), compressed.size(),
                                                             out.data(), out.size(), &actual);
    return result == LIBDEFLATE_SUCCESS && actual == size;
}

}  // namespace host
