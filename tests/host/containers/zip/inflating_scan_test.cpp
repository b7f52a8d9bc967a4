// Scanning a part as it is inflated: whole units, in order, a step at a time even when the
// inflater is far ahead, and the rest handed back once the part is whole.
#include "host/containers/zip/inflating_scan.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <utility>
#include <vector>

#include "host/containers/zip/deflate.h"
#include "host/containers/zip/inflating_part.h"

namespace {

constexpr size_t kStep = size_t{64} << 10;

// Lines of a few dozen bytes, with now and then one longer than two steps.
std::string Lines(size_t size) {
    std::mt19937 random(5);
    std::string out;
    while (out.size() < size) {
        size_t length = random() % 500 == 0 ? kStep * 2 + random() % kStep : 10 + random() % 60;
        for (size_t i = 0; i < length; ++i) {
            out += static_cast<char>('a' + random() % 26);
        }
        out += '\n';
    }
    return out;
}

// Where the last line that starts within [begin, end) starts.
size_t LastLineStart(std::string_view all, size_t begin, size_t end) {
    size_t at = all.substr(0, end).rfind('\n', end - 1);
    return at == std::string_view::npos || at + 1 <= begin ? std::string_view::npos : at + 1;
}

// A part whose inflating is scripted: each wait is answered with the next of `readies` (never
// less than asked), the last one for good; an inflating that breaks never gets past brokenAt.
struct ScriptedPart {
    uint64_t size;
    std::vector<uint64_t> readies;
    uint64_t brokenAt = UINT64_MAX;
    size_t waits = 0;

    uint64_t Size() const { return size; }
    uint64_t WaitFor(uint64_t count) {
        uint64_t ready = std::max(readies[std::min(waits++, readies.size() - 1)], std::min(count, size));
        return std::min(ready, brokenAt);
    }
};

struct Scanned {
    std::vector<std::pair<size_t, size_t>> pieces;
    std::optional<size_t> rest;
};

template <typename Part>
Scanned ScanAll(Part& part, std::string_view all, size_t failAt = 0) {
    Scanned out;
    out.rest = host::ScanAsInflated(
        part, 0, kStep, [&](size_t begin, size_t end) { return LastLineStart(all, begin, end); },
        [&](size_t begin, size_t end) {
            out.pieces.emplace_back(begin, end);
            return out.pieces.size() != failAt;
        });
    return out;
}

// Pieces that follow one another from the start, each of whole lines and at most a step long
// unless a line in it is longer.
void ExpectWholeLinesInSteps(const Scanned& scanned, std::string_view all) {
    size_t next = 0;
    for (auto [begin, end] : scanned.pieces) {
        ASSERT_EQ(begin, next);
        ASSERT_GT(end, begin);
        ASSERT_EQ(all[end - 1], '\n') << "a piece ends inside a line";
        size_t longest = 0;
        for (size_t at = begin; at < end;) {
            size_t stop = all.find('\n', at) + 1;
            longest = std::max(longest, stop - at);
            at = stop;
        }
        ASSERT_LE(end - begin, std::max(kStep, longest + kStep)) << "the piece at " << begin;
        next = end;
    }
    if (scanned.rest) {
        EXPECT_EQ(*scanned.rest, next);
    }
}

TEST(ScanAsInflated, ScansAStepAtATimeThoughTheInflaterIsFarAhead) {
    const std::string data = Lines(size_t{4} << 20);
    struct Case {
        const char* name;
        std::vector<uint64_t> readies;
        size_t scannedAtLeast;  // bytes
    };
    const uint64_t size = data.size();
    const Case cases[] = {
        {"behind, then whole", {kStep, size / 4, size}, 0},
        // Three quarters there after the first step: they are scanned a step at a time.
        {"far ahead, whole only later", {kStep, size * 3 / 4, size * 3 / 4, size * 3 / 4}, size * 3 / 4 - 3 * kStep},
        {"whole at the first look", {size}, 0},
        {"a step at a time", {kStep}, size - 3 * kStep},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.name);
        std::vector<uint64_t> readies = item.readies;
        if (readies.size() > 1 || readies[0] < size) {
            // whole after enough waits for every step
            readies.resize(readies.size() + size / kStep * 2, readies.back());
            readies.push_back(size);
        }
        ScriptedPart part{size, readies};
        Scanned scanned = ScanAll(part, data);
        ASSERT_TRUE(scanned.rest.has_value());
        ExpectWholeLinesInSteps(scanned, data);
        EXPECT_GE(*scanned.rest, item.scannedAtLeast);
    }
}

TEST(ScanAsInflated, AScanThatFailsOrAPartThatDoesNotInflateGivesNothing) {
    const std::string data = Lines(size_t{1} << 20);
    const uint64_t size = data.size();
    {
        ScriptedPart part{size, {size / 2}};
        Scanned scanned = ScanAll(part, data, 2);
        EXPECT_EQ(scanned.pieces.size(), 2u);
        EXPECT_FALSE(scanned.rest.has_value());
    }
    {
        ScriptedPart part{size, {kStep}, size / 3};
        Scanned scanned = ScanAll(part, data);
        EXPECT_FALSE(scanned.rest.has_value());
        ExpectWholeLinesInSteps(scanned, data);
        ASSERT_FALSE(scanned.pieces.empty());
        EXPECT_LE(scanned.pieces.back().second, size / 3);
    }
}

// The same with a real part inflated on its thread, whichever of the two is ahead.
TEST(ScanAsInflated, ScansARealPartAsItIsInflated) {
    const std::string data = Lines(size_t{16} << 20);
    host::Deflated deflated = host::Deflate(data, host::DeflateChoice{host::DeflateChoice::Engine::Libdeflate, 1, 2});
    {
        host::InflatingPart part(deflated.bytes, data.size(), deflated.crc, "book.xlsx", "the part \"sheet\"");
        Scanned scanned = ScanAll(part, data);
        ASSERT_TRUE(scanned.rest.has_value());
        ExpectWholeLinesInSteps(scanned, data);
        EXPECT_TRUE(part.Take() == data);
    }
    {
        host::InflatingPart part(deflated.bytes.substr(0, deflated.bytes.size() / 2), data.size(), deflated.crc,
                                 "book.xlsx", "the part \"sheet\"");
        EXPECT_FALSE(ScanAll(part, data).rest.has_value());
    }
}

}  // namespace
