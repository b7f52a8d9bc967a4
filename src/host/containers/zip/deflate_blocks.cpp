#include "host/containers/zip/deflate_blocks.h"

#include <zlib.h>

#include <array>
#include <bit>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace host {

namespace {

static_assert(std::endian::native == std::endian::little, "the bit reader loads eight bytes as one word");

// The stream's bits, lowest first. Past the end it reads zeros; the walk checks at the end that it
// did not use them.
class BitReader {
public:
    explicit BitReader(std::string_view stream)
        : m_data(reinterpret_cast<const unsigned char*>(stream.data())), m_size(stream.size()) {}

    // At least 57 bits available afterwards: enough for a length and a distance with their extra bits.
    void Refill() {
        if (m_next + 8 <= m_size) {  // m_next runs past the end once the zeros beyond it are read
            uint64_t word;
            std::memcpy(&word, m_data + m_next, 8);  // little-endian, as deflate's bit order needs
            m_buffer |= word << m_count;
            m_next += (63 - m_count) >> 3;
            m_count |= 56;
            return;
        }
        while (m_count <= 56) {
            uint64_t byte = m_next < m_size ? m_data[m_next] : 0;
            m_buffer |= byte << m_count;
            ++m_next;
            m_count += 8;
        }
    }
    uint64_t Peek() const { return m_buffer; }
    void Drop(int bits) {
        m_buffer >>= bits;
        m_count -= bits;
    }
    uint32_t Take(int bits) {
        auto value = static_cast<uint32_t>(m_buffer & ((uint64_t{1} << bits) - 1));
        Drop(bits);
        return value;
    }
    uint64_t Consumed() const { return m_next * 8 - static_cast<uint64_t>(m_count); }
    // Moves to the next byte boundary and past `bytes` whole bytes; false past the end.
    bool SkipBytes(uint64_t bytes) {
        uint64_t next = (Consumed() + 7) / 8 + bytes;
        if (next > m_size) {
            return false;
        }
        m_next = next;
        m_buffer = 0;
        m_count = 0;
        return true;
    }
    uint64_t Size() const { return m_size; }

private:
    const unsigned char* m_data;
    uint64_t m_size;
    uint64_t m_next = 0;  // the next byte not yet in the buffer
    uint64_t m_buffer = 0;
    int m_count = 0;  // the buffer's bits still to be read
};

constexpr int kMaxBits = 15;
constexpr int kTableBits = 11;
constexpr uint16_t kRun = 0x8000;  // marks a run of literals in HuffmanCode's runs table

// A canonical Huffman code: codes up to kTableBits long by one look-up, longer ones bit by bit.
class HuffmanCode {
public:
    // False when the lengths make no code an inflater accepts: over-subscribed, or incomplete
    // beyond a single one-bit code (complete only, for the code-length code).
    bool Build(const uint8_t* lengths, int count, bool mustBeComplete) {
        m_counts.fill(0);
        for (int symbol = 0; symbol < count; ++symbol) {
            ++m_counts[lengths[symbol]];
        }
        m_counts[0] = 0;
        int left = 1;
        int longest = 0;
        for (int length = 1; length <= kMaxBits; ++length) {
            left = (left << 1) - m_counts[length];
            if (left < 0) {
                return false;
            }
            if (m_counts[length] > 0) {
                longest = length;
            }
        }
        if (left > 0 && (mustBeComplete || longest > 1)) {
            return false;
        }
        std::array<int, kMaxBits + 2> offsets{};
        std::array<uint32_t, kMaxBits + 2> next{};
        uint32_t code = 0;
        for (int length = 1; length <= kMaxBits; ++length) {
            offsets[length + 1] = offsets[length] + m_counts[length];
            code = (code + (length > 1 ? m_counts[length - 1] : 0)) << 1;
            next[length] = code;
        }
        m_table.fill(0);
        for (int symbol = 0; symbol < count; ++symbol) {
            int length = lengths[symbol];
            if (length == 0) {
                continue;
            }
            m_sorted[offsets[length]++] = static_cast<uint16_t>(symbol);
            uint32_t reversed = Reversed(next[length]++, length);
            if (length <= kTableBits) {
                auto entry = static_cast<uint16_t>(symbol << 4 | length);
                for (uint32_t index = reversed; index < m_table.size(); index += uint32_t{1} << length) {
                    m_table[index] = entry;
                }
            }
        }
        return true;
    }

    // For the literal/length code, after Build: each look-up's run of literals whose codes all lie
    // within its bits, as kRun | literals << 4 | bits; otherwise the first symbol, as Decode has it.
    // The walk only counts bytes, so which literals they are does not matter.
    void BuildRuns() {
        for (uint32_t index = 0; index < m_table.size(); ++index) {
            int used = 0;
            int literals = 0;
            for (;;) {
                // The bits above those left are not known here: a code must fit in what is left.
                uint16_t next = m_table[index >> used];
                int length = next & 15;
                if (next == 0 || (next >> 4) >= 256 || length > kTableBits - used) {
                    break;
                }
                used += length;
                ++literals;
            }
            m_runs[index] = literals > 0 ? static_cast<uint16_t>(kRun | literals << 4 | used) : m_table[index];
        }
    }
    uint16_t Run(uint64_t bits) const { return m_runs[bits & (m_runs.size() - 1)]; }

    // The next symbol, or -1 for bits that are no code of this one.
    int Decode(BitReader& bits) const {
        uint16_t entry = m_table[bits.Peek() & (m_table.size() - 1)];
        if (entry != 0) {
            bits.Drop(entry & 15);
            return entry >> 4;
        }
        return DecodeLong(bits);
    }

    // Canonical decoding a bit at a time, first code of each length upwards: for codes longer
    // than the table's bits, and bits that are no code.
    int DecodeLong(BitReader& bits) const {
        uint64_t buffer = bits.Peek();
        int code = 0;
        int first = 0;
        int index = 0;
        for (int length = 1; length <= kMaxBits; ++length) {
            code |= static_cast<int>((buffer >> (length - 1)) & 1);
            int count = m_counts[length];
            if (code - count < first) {
                bits.Drop(length);
                return m_sorted[index + (code - first)];
            }
            index += count;
            first = (first + count) << 1;
            code <<= 1;
        }
        return -1;
    }

private:
    static uint32_t Reversed(uint32_t code, int length) {
        uint32_t out = 0;
        for (int bit = 0; bit < length; ++bit) {
            out = out << 1 | (code >> bit & 1);
        }
        return out;
    }

    std::array<uint16_t, 1 << kTableBits> m_table{};  // symbol << 4 | length; 0 for longer codes
    std::array<uint16_t, 1 << kTableBits> m_runs{};
    std::array<uint16_t, kMaxBits + 1> m_counts{};
    std::array<uint16_t, 320> m_sorted{};
};

constexpr std::array<uint16_t, 29> kLengthBase = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                                  31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::array<uint8_t, 29> kLengthExtra = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                  2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::array<uint16_t, 30> kDistanceBase = {1,    2,    3,    4,    5,    7,    9,    13,    17,    25,
                                                    33,   49,   65,   97,   129,  193,  257,  385,   513,   769,
                                                    1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr std::array<uint8_t, 30> kDistanceExtra = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                                    6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

struct BlockCodes {
    HuffmanCode literals;
    HuffmanCode distances;
};

const BlockCodes& FixedCodes() {
    static const BlockCodes codes = [] {
        BlockCodes fixed;
        std::array<uint8_t, 288> lengths{};
        for (int symbol = 0; symbol < 288; ++symbol) {
            lengths[symbol] = symbol < 144 ? 8 : symbol < 256 ? 9 : symbol < 280 ? 7 : 8;
        }
        fixed.literals.Build(lengths.data(), 288, true);
        fixed.literals.BuildRuns();
        // All 32 five-bit codes, as inflaters build it; 30 and 31 are refused where they occur.
        std::array<uint8_t, 32> distances;
        distances.fill(5);
        fixed.distances.Build(distances.data(), 32, true);
        return fixed;
    }();
    return codes;
}

// A dynamic block's header, after its three first bits.
bool ReadDynamicCodes(BitReader& bits, BlockCodes& codes) {
    static constexpr std::array<uint8_t, 19> kOrder = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                       11, 4,  12, 3, 13, 2, 14, 1, 15};
    bits.Refill();
    int literals = static_cast<int>(bits.Take(5)) + 257;
    int distances = static_cast<int>(bits.Take(5)) + 1;
    int lengthCodes = static_cast<int>(bits.Take(4)) + 4;
    if (literals > 286 || distances > 30) {
        return false;
    }
    std::array<uint8_t, 19> codeLengths{};
    for (int index = 0; index < lengthCodes; ++index) {
        bits.Refill();
        codeLengths[kOrder[index]] = static_cast<uint8_t>(bits.Take(3));
    }
    HuffmanCode lengthCode;
    if (!lengthCode.Build(codeLengths.data(), 19, true)) {
        return false;
    }
    std::array<uint8_t, 286 + 30> lengths{};
    int count = literals + distances;
    for (int index = 0; index < count;) {
        bits.Refill();
        int symbol = lengthCode.Decode(bits);
        if (symbol < 0) {
            return false;
        }
        if (symbol < 16) {
            lengths[index++] = static_cast<uint8_t>(symbol);
            continue;
        }
        uint8_t value = 0;
        int repeat = 0;
        if (symbol == 16) {
            if (index == 0) {
                return false;
            }
            value = lengths[index - 1];
            repeat = 3 + static_cast<int>(bits.Take(2));
        } else if (symbol == 17) {
            repeat = 3 + static_cast<int>(bits.Take(3));
        } else {
            repeat = 11 + static_cast<int>(bits.Take(7));
        }
        if (index + repeat > count) {
            return false;
        }
        while (repeat-- > 0) {
            lengths[index++] = value;
        }
    }
    if (lengths[256] == 0 || !codes.literals.Build(lengths.data(), literals, false) ||
        !codes.distances.Build(lengths.data() + literals, distances, false)) {
        return false;
    }
    codes.literals.BuildRuns();
    return true;
}

// A coded block's symbols up to its end, counting the bytes they stand for into `produced`.
// The reader and the count are copied in, so that they can stay in registers.
bool WalkCodedBlock(BitReader& reader, const BlockCodes& codes, uint64_t& produced, uint64_t size) {
    BitReader bits = reader;
    uint64_t count = produced;
    for (;;) {
        bits.Refill();
        uint16_t entry = codes.literals.Run(bits.Peek());
        if ((entry & kRun) != 0) {
            // Two runs fit in one refill; a symbol after them may need a length and a distance.
            bits.Drop(entry & 15);
            count += (entry >> 4) & 15;
            entry = codes.literals.Run(bits.Peek());
            if ((entry & kRun) != 0) {
                bits.Drop(entry & 15);
                count += (entry >> 4) & 15;
                if (count > size) {
                    return false;
                }
                continue;
            }
            bits.Refill();  // leaves the bits looked up as they are
        }
        int symbol = 0;
        if (entry != 0) {
            bits.Drop(entry & 15);
            symbol = entry >> 4;
        } else {
            symbol = codes.literals.DecodeLong(bits);
            if (symbol < 0) {
                return false;
            }
            if (symbol < 256) {
                if (++count > size) {
                    return false;
                }
                continue;
            }
        }
        if (symbol == 256) {
            reader = bits;
            produced = count;
            return true;
        }
        symbol -= 257;
        if (symbol >= static_cast<int>(kLengthBase.size())) {
            return false;
        }
        uint32_t length = kLengthBase[symbol] + bits.Take(kLengthExtra[symbol]);
        int code = codes.distances.Decode(bits);
        if (code < 0 || code >= static_cast<int>(kDistanceBase.size())) {
            return false;
        }
        uint32_t distance = kDistanceBase[code] + bits.Take(kDistanceExtra[code]);
        if (distance > count) {
            return false;
        }
        count += length;
        if (count > size) {
            return false;
        }
    }
}

}  // namespace

std::optional<FinalBlock> FindFinalBlock(std::string_view stream, uint64_t size) {
    BitReader bits(stream);
    BlockCodes dynamic;
    uint64_t produced = 0;
    for (;;) {
        uint64_t header = bits.Consumed();
        bits.Refill();
        bool final = bits.Take(1) != 0;
        uint32_t type = bits.Take(2);
        if (type == 0) {
            if (!bits.SkipBytes(0) || bits.Consumed() / 8 + 4 > bits.Size()) {
                return std::nullopt;
            }
            bits.Refill();
            uint32_t length = bits.Take(16);
            if (bits.Take(16) != (~length & 0xFFFF) || !bits.SkipBytes(length)) {
                return std::nullopt;
            }
            produced += length;
        } else if (type == 1) {
            if (!WalkCodedBlock(bits, FixedCodes(), produced, size)) {
                return std::nullopt;
            }
        } else if (type == 2) {
            if (!ReadDynamicCodes(bits, dynamic) || !WalkCodedBlock(bits, dynamic, produced, size)) {
                return std::nullopt;
            }
        } else {
            return std::nullopt;
        }
        uint64_t consumed = bits.Consumed();
        if (consumed > bits.Size() * 8 || produced > size) {
            return std::nullopt;
        }
        if (final) {
            uint64_t unused = bits.Size() * 8 - consumed;
            if (unused >= 8 || produced != size) {
                return std::nullopt;
            }
            return FinalBlock{header, static_cast<int>(unused)};
        }
    }
}

namespace {

struct InflateEnd {
    void operator()(z_stream* stream) const { inflateEnd(stream); }
};

}  // namespace

std::optional<FinalBlock> FindFinalBlockByInflating(std::string_view stream, uint64_t size) {
    if (stream.size() > UINT32_MAX) {
        return std::nullopt;  // zlib counts in 32 bits; pieces are cut smaller than that
    }
    z_stream inflater{};
    if (inflateInit2(&inflater, -15) != Z_OK) {
        throw std::bad_alloc();
    }
    std::unique_ptr<z_stream, InflateEnd> end(&inflater);
    const auto* bytes = reinterpret_cast<const unsigned char*>(stream.data());
    inflater.next_in = const_cast<unsigned char*>(bytes);
    inflater.avail_in = static_cast<uInt>(stream.size());
    std::vector<unsigned char> scratch(size_t{1} << 16);
    uint64_t header = 0;
    int endUnused = -1;  // the bits left unused in the last byte by the final block
    int result = Z_OK;
    uint64_t inflated = 0;
    while (result == Z_OK) {
        inflater.next_out = scratch.data();
        inflater.avail_out = static_cast<uInt>(scratch.size());
        result = inflate(&inflater, Z_BLOCK);
        inflated += scratch.size() - inflater.avail_out;
        bool boundary = (inflater.data_type & 128) != 0;
        bool pastFinal = (inflater.data_type & 64) != 0;
        int unused = inflater.data_type & 7;
        auto consumed = static_cast<uint64_t>(inflater.next_in - bytes);
        if (result == Z_OK && boundary && !pastFinal) {
            header = consumed * 8 - static_cast<uint64_t>(unused);
        } else if (result == Z_OK && boundary && pastFinal) {
            endUnused = unused;
        }
    }
    if (result != Z_STREAM_END || inflater.avail_in != 0 || inflated != size || endUnused < 0) {
        return std::nullopt;
    }
    return FinalBlock{header, endUnused};
}

}  // namespace host
