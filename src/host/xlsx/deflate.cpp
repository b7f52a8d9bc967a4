#include "host/xlsx/deflate.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

namespace host::xlsx {

namespace {

struct CompressorFree {
    void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
};
struct DecompressorFree {
    void operator()(libdeflate_decompressor* d) const { libdeflate_free_decompressor(d); }
};

std::string DeflateWithLibdeflate(std::string_view data, int level) {
    std::unique_ptr<libdeflate_compressor, CompressorFree> compressor(libdeflate_alloc_compressor(level));
    if (!compressor) {
        throw std::bad_alloc();
    }
    // XML shrinks at least fourfold; only output that does not is deflated again into the bound.
    std::string out(data.size() / 4 + 4096, '\0');
    size_t written = libdeflate_deflate_compress(compressor.get(), data.data(), data.size(), out.data(), out.size());
    if (written == 0) {
        out.assign(libdeflate_deflate_compress_bound(compressor.get(), data.size()), '\0');
        written = libdeflate_deflate_compress(compressor.get(), data.data(), data.size(), out.data(), out.size());
    }
    out.resize(written);
    out.shrink_to_fit();
    return out;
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

std::string DeflateWithZlib(std::string_view data, int level, int threads) {
    constexpr size_t kMaxPiece = 1u << 30;  // zlib counts in 32 bits
    size_t pieces =
        std::max<size_t>(static_cast<size_t>(std::max(threads, 1)), (data.size() + kMaxPiece - 1) / kMaxPiece);
    pieces = std::max<size_t>(1, std::min(pieces, data.size() / (1 << 16) + 1));
    size_t step = (data.size() + pieces - 1) / pieces;
    std::vector<std::string> outputs(pieces);
    auto work = [&](size_t index) {
        size_t begin = std::min(data.size(), index * step);
        size_t end = std::min(data.size(), begin + step);
        outputs[index] = DeflatePiece(data.substr(begin, end - begin), level, index + 1 == pieces);
    };
    std::vector<std::thread> helpers;
    for (size_t index = 1; index < pieces; ++index) {
        helpers.emplace_back(work, index);
    }
    work(0);
    for (auto& helper : helpers) {
        helper.join();
    }
    std::string out;
    size_t total = 0;
    for (const auto& piece : outputs) {
        total += piece.size();
    }
    out.reserve(total);
    for (auto& piece : outputs) {
        out += piece;
        std::string().swap(piece);
    }
    return out;
}

}  // namespace

uint32_t Crc32(std::string_view data) {
    return libdeflate_crc32(0, data.data(), data.size());
}

Deflated Deflate(std::string_view data, const DeflateChoice& choice) {
    Deflated result;
    result.size = data.size();
    result.crc = Crc32(data);
    if (choice.engine == DeflateChoice::Engine::Libdeflate) {
        result.bytes = DeflateWithLibdeflate(data, choice.level);
    } else {
        result.bytes = DeflateWithZlib(data, choice.level, choice.threads);
    }
    return result;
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

}  // namespace host::xlsx
