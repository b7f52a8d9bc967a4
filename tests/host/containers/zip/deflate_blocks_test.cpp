// The walk that finds a piece's final block decides which bit of the user's new part is cleared:
// it must agree with zlib's inflate wherever it answers, and answer for what the writers produce.
#include "host/containers/zip/deflate_blocks.h"

#include "host/containers/zip/sample_bytes.h"

#include <gtest/gtest.h>
#include <libdeflate.h>
#include <zlib.h>

#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace {

using host::FindFinalBlock;
using host::FindFinalBlockByInflating;
using zip_test::Sample;

// Sizes the output to libdeflate's bound for this input, then shrinks it to the bytes the
// compressor reports writing; level 0 gives stored blocks, as the writer list below names it.
std::string WithLibdeflate(const std::string& data, int level) {
    libdeflate_compressor* compressor = libdeflate_alloc_compressor(level);
    std::string out(libdeflate_deflate_compress_bound(compressor, data.size()), '\0');
    out.resize(libdeflate_deflate_compress(compressor, data.data(), data.size(), out.data(), out.size()));
    libdeflate_free_compressor(compressor);
    return out;
}

std::string WithZlib(const std::string& data, int level, int strategy) {
    z_stream stream{};
    // A window of -15 asks for raw deflate with no zlib header or trailer, the form that
    // FindFinalBlock and the inflaters here read.
    EXPECT_EQ(deflateInit2(&stream, level, Z_DEFLATED, -15, 8, strategy), Z_OK);
    // With room for deflateBound bytes, one call with Z_FINISH can end the stream, which the check
    // below demands.
    std::string out(deflateBound(&stream, data.size()), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

TEST(FindFinalBlock, AgreesWithZlibOnEveryKindOfBlock) {
    // Fixed seeds keep every input, and so every stream, the same from run to run.
    std::mt19937 random(3);
    std::string markup;
    // About three million bytes of rows gives streams of many blocks. The random bytes below
    // hardly compress, while the empty, one-byte and one-character-run inputs reach the edge
    // cases.
    for (int row = 0; markup.size() < 3000000; ++row) {
        markup += "<row r=\"" + std::to_string(row) + "\"><c r=\"A" + std::to_string(row) + "\"><v>" +
                  std::to_string(random()) + "</v></c></row>";
    }
    std::string noise(100000, '\0');
    for (char& byte : noise) {
        byte = static_cast<char>(random());
    }
    const std::vector<std::pair<std::string, std::string>> inputs = {{"markup", markup},
                                                                     {"noise", noise},
                                                                     {"empty", ""},
                                                                     {"one byte", "a"},
                                                                     {"a run", std::string(1 << 20, 'x')},
                                                                     {"mixed", Sample(random, 1500000)}};
    struct Writer {
        std::string name;
        std::string (*deflate)(const std::string&);
    };
    // Each writer tends to a different kind of block: stored, fixed codes, dynamic codes, literals
    // only, and short run matches.
    const Writer writers[] = {
        {"libdeflate 0 (stored)", [](const std::string& d) { return WithLibdeflate(d, 0); }},
        {"libdeflate 1", [](const std::string& d) { return WithLibdeflate(d, 1); }},
        {"libdeflate 5", [](const std::string& d) { return WithLibdeflate(d, 5); }},
        {"libdeflate 12", [](const std::string& d) { return WithLibdeflate(d, 12); }},
        {"zlib 0", [](const std::string& d) { return WithZlib(d, 0, Z_DEFAULT_STRATEGY); }},
        {"zlib 6", [](const std::string& d) { return WithZlib(d, 6, Z_DEFAULT_STRATEGY); }},
        {"zlib fixed codes", [](const std::string& d) { return WithZlib(d, 6, Z_FIXED); }},
        {"zlib literals only", [](const std::string& d) { return WithZlib(d, 9, Z_HUFFMAN_ONLY); }},
        {"zlib runs", [](const std::string& d) { return WithZlib(d, 1, Z_RLE); }},
    };
    for (const auto& [inputName, input] : inputs) {
        for (const Writer& writer : writers) {
            SCOPED_TRACE(inputName + ", " + writer.name);
            std::string stream = writer.deflate(input);
            auto walked = FindFinalBlock(stream, input.size());
            // Every stream these writers make must be answered by the walk, not merely matched
            // with zlib.
            ASSERT_TRUE(walked.has_value());
            EXPECT_EQ(walked, FindFinalBlockByInflating(stream, input.size()));
            // Not the stream of that size, or not ending where the stream does.
            EXPECT_FALSE(FindFinalBlock(stream, input.size() + 1));
            // For an empty input, size - 1 would wrap round to the largest uint64_t, so that check
            // is skipped.
            if (!input.empty()) {
                EXPECT_FALSE(FindFinalBlock(stream, input.size() - 1));
            }
            // One byte appended, or the last byte dropped, must also be refused.
            EXPECT_FALSE(FindFinalBlock(stream + '\0', input.size()));
            EXPECT_FALSE(FindFinalBlock(stream.substr(0, stream.size() - 1), input.size()));
        }
    }
}

// Streams written bit by bit, for what no writer produces.
class BitWriter {
public:
    // Deflate packs bits from the lowest bit of each byte up. A new zero byte is started whenever
    // the count reaches a multiple of 8, and bit `bit` of value lands at position m_bits % 8:
    // Put(1, 1).Put(1, 2) gives the single byte 0x03.
    BitWriter& Put(uint32_t value, int bits) {
        for (int bit = 0; bit < bits; ++bit, ++m_bits) {
            if (m_bits % 8 == 0) {
                m_out += '\0';
            }
            m_out.back() = static_cast<char>(m_out.back() | ((value >> bit & 1) << (m_bits % 8)));
        }
        return *this;
    }
    // Huffman codes go highest bit first.
    BitWriter& Code(uint32_t code, int bits) {
        // Sends the code one bit at a time starting from its top bit, so Code(1, 7) puts six zeros
        // and then a one.
        for (int bit = bits - 1; bit >= 0; --bit) {
            Put(code >> bit & 1, 1);
        }
        return *this;
    }
    // Zero bits up to the next byte boundary: with m_bits 3 that is 5 bits, and when already
    // aligned (8 - 0) % 8 is 0.
    BitWriter& Align() { return Put(0, (8 - m_bits % 8) % 8); }
    BitWriter& Bytes(std::string_view bytes) {
        // A stored block's lengths and data start on a byte boundary, so the bits before them are
        // padded first.
        Align();
        m_out += bytes;
        m_bits += 8 * bytes.size();
        return *this;
    }
    // With fixed codes, literals 0 to 143 take 8-bit codes counting up from 0x30, so 'a' (97) is
    // 0x91.
    BitWriter& FixedLiteral(int byte) { return Code(0x30 + byte, 8); }
    // The end-of-block symbol 256 is the 7-bit code of all zeros.
    BitWriter& FixedEnd() { return Code(0, 7); }
    std::string Out() const { return m_out; }

private:
    std::string m_out;
    size_t m_bits = 0;
};

TEST(FindFinalBlock, RefusesWhatZlibRefuses) {
    // Writes the final-block bit and then block type 1, fixed codes.
    auto fixed = [] { return BitWriter().Put(1, 1).Put(1, 2); };  // final, fixed codes
    struct Case {
        std::string name;
        std::string stream;
        uint64_t size;
        bool valid;
    };
    // Code(1, 7) is length symbol 257, a match of three bytes, and Code(0, 5) is distance 1: after
    // the literal "a" that gives four bytes, while with no byte before it the match has nothing to
    // copy. Distance codes stop at 29, and 0xC0 + 6 is the code of length symbol 286, so both are
    // out of range. A stored block's 4 bytes are its length and that length's ones' complement,
    // low byte first.
    const Case cases[] = {
        {"a match reaching back to the first byte", fixed().FixedLiteral('a').Code(1, 7).Code(0, 5).FixedEnd().Out(), 4,
         true},
        {"a match before any byte", fixed().Code(1, 7).Code(0, 5).FixedEnd().Out(), 3, false},
        {"distance code 30", fixed().FixedLiteral('a').Code(1, 7).Code(30, 5).FixedEnd().Out(), 4, false},
        {"length symbol 286", fixed().FixedLiteral('a').Code(0xC0 + 6, 8).Code(0, 5).FixedEnd().Out(), 4, false},
        {"block type 3", BitWriter().Put(1, 1).Put(3, 2).Put(0, 13).Out(), 0, false},
        {"a stored block", BitWriter().Put(1, 1).Put(0, 2).Bytes(std::string("\x02\x00\xFD\xFF", 4)).Bytes("ab").Out(),
         2, true},
        {"a stored block whose length is not its complement's",
         BitWriter().Put(1, 1).Put(0, 2).Bytes(std::string("\x02\x00\xFD\xFE", 4)).Bytes("ab").Out(), 2, false},
        {"a stored block longer than the stream",
         BitWriter().Put(1, 1).Put(0, 2).Bytes(std::string("\x03\x00\xFC\xFF", 4)).Bytes("ab").Out(), 3, false},
        {"an empty stored block, then the final one",
         BitWriter()
             .Put(0, 3)
             .Bytes(std::string("\x00\x00\xFF\xFF", 4))
             .Put(1, 1)
             .Put(1, 2)
             .FixedLiteral('z')
             .FixedEnd()
             .Out(),
         1, true},
        {"no final block", BitWriter().Put(0, 1).Put(1, 2).FixedLiteral('a').FixedEnd().Out(), 1, false},
    };
    for (const Case& one : cases) {
        SCOPED_TRACE(one.name);
        auto inflated = FindFinalBlockByInflating(one.stream, one.size);
        EXPECT_EQ(inflated.has_value(), one.valid);
        // Both answers must match, refusals included, since two empty optionals compare equal.
        EXPECT_EQ(FindFinalBlock(one.stream, one.size), inflated);
    }
}

// Damaged streams: whatever the walk accepts, zlib accepts the same way. Some damage leaves a
// valid stream (inside stored bytes, or a literal for another), so both sides of that are reached.
TEST(FindFinalBlock, NeverAnswersWhereZlibDiffers) {
    std::mt19937 random(5);
    std::string data = Sample(random, 20000);
    // One stream each of dynamic codes, stored blocks and fixed codes, so damage lands in every
    // kind of block.
    const std::string streams[] = {WithLibdeflate(data, 5), WithLibdeflate(data, 0), WithZlib(data, 6, Z_FIXED)};
    int accepted = 0;
    int refused = 0;
    for (const std::string& original : streams) {
        for (int round = 0; round < 3000; ++round) {
            std::string stream = original;
            // One to three single-bit flips, each at a random byte and bit.
            int flips = 1 + static_cast<int>(random() % 3);
            for (int i = 0; i < flips; ++i) {
                stream[random() % stream.size()] ^= static_cast<char>(1 << (random() % 8));
            }
            auto walked = FindFinalBlock(stream, data.size());
            // A refusal is never compared: the walk may refuse what zlib accepts, but must not
            // accept anything differently.
            if (walked) {
                EXPECT_EQ(walked, FindFinalBlockByInflating(stream, data.size())) << "round " << round;
                ++accepted;
            } else {
                ++refused;
            }
        }
    }
    // Of the 9000 damaged streams, over a hundred must land on each side, so both branches above
    // are exercised.
    EXPECT_GT(accepted, 100);
    EXPECT_GT(refused, 100);
}

}  // namespace
