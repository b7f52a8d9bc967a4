// Parts deflated in pieces side by side must still be one deflate stream that any reader inflates
// to the whole part: the joins between pieces are where such streams break.
#include "host/containers/zip/deflate.h"

#include "host/containers/zip/sample_bytes.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using host::DeflateChoice;
using zip_test::Sample;

// zlib's raw inflate, a second reader beside the one the host uses.
std::string InflateWithZlib(const std::string& compressed, size_t size) {
    // The output has room for one byte more than size, so a stream that inflates to too much shows
    // up as a longer result instead of being cut to fit.
    z_stream stream{};
    EXPECT_EQ(inflateInit2(&stream, -15), Z_OK);
    std::string out(size + 1, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
    stream.avail_in = static_cast<uInt>(compressed.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    int result = inflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    EXPECT_EQ(result, Z_STREAM_END);
    // All input consumed: no bytes are left after the end of the stream.
    EXPECT_EQ(stream.avail_in, 0u);
    inflateEnd(&stream);
    return out;
}

TEST(DeflateInPieces, PiecesJoinIntoOneStreamThatInflatesToTheWhole) {
    std::mt19937 random(7);
    const DeflateChoice choices[] = {{DeflateChoice::Engine::Libdeflate, 5, 2},
                                     {DeflateChoice::Engine::Libdeflate, 1, 2},
                                     {DeflateChoice::Engine::Zlib, 6, 2},
                                     {DeflateChoice::Engine::Isal, 1, 2},
                                     {DeflateChoice::Engine::Isal, 3, 2}};
    // Many cuts, so that pieces end at every bit position of their last byte.
    for (int round = 0; round < 60; ++round) {
        // Between 1 and 200000 bytes, cut below into 1 to 7 pieces.
        std::string whole = Sample(random, 1 + random() % 200000);
        std::vector<std::string_view> pieces;
        size_t pieceCount = 1 + random() % 7;
        size_t begin = 0;
        for (size_t i = 0; i + 1 < pieceCount; ++i) {
            // A length from 0 up to all that is left, so a piece may be empty or take the rest and
            // leave the later ones empty.
            size_t length = random() % (whole.size() - begin + 1);
            pieces.push_back(std::string_view(whole).substr(begin, length));  // empty pieces too
            begin += length;
        }
        // The last piece takes whatever remains, so the pieces always cover the whole exactly.
        pieces.push_back(std::string_view(whole).substr(begin));
        for (const DeflateChoice& choice : choices) {
            // Given whole, and made one at a time by threads that take them in turn.
            const host::Deflated deflated[] = {
                host::Deflate(pieces, choice),
                host::Deflate(
                    pieces.size(), [&](size_t i) { return std::string(pieces[i]); }, choice)};
            for (const host::Deflated& one : deflated) {
                SCOPED_TRACE("round " + std::to_string(round) + ", " + std::to_string(pieces.size()) +
                             " pieces, engine " + std::to_string(static_cast<int>(choice.engine)) + " level " +
                             std::to_string(choice.level) + (&one == deflated ? "" : ", made"));
                // Each result's recorded size and CRC must be the whole part's, and both the
                // host's inflater and zlib must give back the whole.
                EXPECT_EQ(one.size, whole.size());
                EXPECT_EQ(one.crc, host::Crc32(whole));
                std::string back;
                EXPECT_TRUE(host::InflateExactly(one.bytes, whole.size(), back));
                EXPECT_TRUE(back == whole);
                EXPECT_TRUE(InflateWithZlib(one.bytes, whole.size()) == whole);
            }
        }
    }
}

TEST(DeflateInPieces, APieceThatCannotBeMadeFailsTheWhole) {
    // Every piece is 1000 bytes except piece 5, whose making throws; Deflate must pass that
    // exception on.
    auto make = [](size_t i) -> std::string {
        if (i == 5) {
            throw std::runtime_error("no piece 5");
        }
        return std::string(1000, 'x');
    };
    EXPECT_THROW(host::Deflate(9, make, DeflateChoice{}), std::runtime_error);
}

TEST(DeflateInPieces, OnlyLargePartsAreCut) {
    DeflateChoice choice;
    // 100000 bytes are not cut. 40 MiB (40 << 20) with the default choice is cut once, at a value
    // between 0.4 and 0.5, and with threads set to 1 it is not cut at all.
    EXPECT_TRUE(host::PieceCuts(100000, choice).empty());
    std::vector<double> cuts = host::PieceCuts(uint64_t{40} << 20, choice);
    ASSERT_EQ(cuts.size(), 1u);
    EXPECT_GT(cuts[0], 0.4);
    EXPECT_LT(cuts[0], 0.5);
    choice.threads = 1;
    EXPECT_TRUE(host::PieceCuts(uint64_t{40} << 20, choice).empty());
    std::mt19937 random(11);
    // A 5 MiB sample deflated with the default choice must still be one stream that zlib inflates
    // to the whole.
    std::string large = Sample(random, size_t{5} << 20);
    host::Deflated deflated = host::Deflate(large, DeflateChoice{});
    EXPECT_TRUE(InflateWithZlib(deflated.bytes, large.size()) == large);
}

}  // namespace
