// A part inflated on a thread of its own: readers see only bytes that are there, in the end the
// whole part, and a stream that does not inflate to what the archive records is refused.
#include "host/containers/zip/inflating_part.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "host/containers/zip/deflate.h"
#include "host/contract/failure.h"

namespace {

using host::DeflateChoice;
using host::InflatingPart;

// Sheet-like markup with stretches of random bytes, so that the stream has both kinds of block.
std::string Sample(size_t size) {
    // The same seed on every call, so equal sizes give equal bytes. About one cell in fifty is
    // followed by 2000 random bytes, and the result is cut to exactly size.
    std::mt19937 random(11);
    std::string out;
    while (out.size() < size) {
        out += "<c r=\"B" + std::to_string(random() % 100000) + "\"><v>" + std::to_string(random()) + "</v></c>";
        if (random() % 50 == 0) {
            for (int i = 0; i < 2000; ++i) {
                out += static_cast<char>(random());
            }
        }
    }
    out.resize(size);
    return out;
}

host::Deflated Deflated(const std::string& data) {
    return host::Deflate(data, DeflateChoice{DeflateChoice::Engine::Libdeflate, 5, 1});
}

TEST(InflatingPart, ReadersSeeWhatIsThereUntilTheWholePart) {
    std::string data = Sample(size_t{6} << 20);
    host::Deflated deflated = Deflated(data);
    // The file name and the part's description appear in the failure raised when the stream does
    // not inflate.
    InflatingPart part(deflated.bytes, data.size(), deflated.crc, "book.xlsx", "the part \"sheet\"");
    ASSERT_EQ(part.Size(), data.size());
    uint64_t seen = 0;
    // Asks at 1 and then at steps of a seventh of the size. Each answer is at least what was
    // asked, never less than the last and never past the size, and only the bytes newly ready are
    // compared.
    for (uint64_t wanted = 1; wanted <= data.size(); wanted += data.size() / 7) {
        uint64_t ready = part.WaitFor(wanted);
        ASSERT_GE(ready, wanted);
        ASSERT_GE(ready, seen);
        ASSERT_LE(ready, data.size());
        EXPECT_EQ(part.Bytes().substr(seen, ready - seen), std::string_view(data).substr(seen, ready - seen));
        seen = ready;
    }
    // Asking for more than the part holds returns its size.
    EXPECT_EQ(part.WaitFor(data.size() * 2), data.size());
    EXPECT_TRUE(part.Take() == data);
}

TEST(InflatingPart, AWholePartIsThereAtOnce) {
    // Built from bytes that are already whole, so the first wait answers with all 8 of them.
    InflatingPart part("<sheet/>");
    EXPECT_EQ(part.WaitFor(100), 8u);
    EXPECT_EQ(part.Take(), "<sheet/>");
}

TEST(InflatingPart, AStreamThatDoesNotInflateToTheRecordedPartIsRefused) {
    std::string data = Sample(size_t{1} << 20);
    host::Deflated deflated = Deflated(data);
    std::string flipped = deflated.bytes;
    // XOR with 0x5A changes four bits of the middle byte.
    flipped[flipped.size() / 2] = static_cast<char>(flipped[flipped.size() / 2] ^ 0x5A);
    struct Case {
        const char* name;
        std::string stream;
        uint64_t size;
        uint32_t crc;
    };
    const Case cases[] = {
        {"cut short", deflated.bytes.substr(0, deflated.bytes.size() / 2), data.size(), deflated.crc},
        {"not deflate", std::string(4096, '\xFF'), data.size(), deflated.crc},
        {"a byte changed", flipped, data.size(), deflated.crc},
        {"longer than recorded", deflated.bytes, data.size() - 1, deflated.crc},
        {"shorter than recorded", deflated.bytes, data.size() + 1, deflated.crc},
        {"another checksum", deflated.bytes, data.size(), deflated.crc ^ 1},
        {"nothing", "", data.size(), deflated.crc},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.name);
        InflatingPart part(item.stream, item.size, item.crc, "book.xlsx", "the part \"sheet\"");
        // Inflating stops short, so the wait returns less than the recorded size, and Take then
        // throws a Failure naming the part.
        EXPECT_LT(part.WaitFor(item.size), item.size);
        try {
            part.Take();
            ADD_FAILURE() << "taken";
        } catch (const host::Failure& failure) {
            EXPECT_NE(std::string(failure.what()).find("the part \"sheet\" does not decompress"), std::string::npos)
                << failure.what();
        }
    }
}

// Each round drops the part after waiting for round MiB of its 8 MiB, from 0 to 4. The test passes
// only if each destruction returns while the inflating may still be under way.
TEST(InflatingPart, APartDroppedWhileInflatingStopsItsThread) {
    std::string data = Sample(size_t{8} << 20);
    host::Deflated deflated = Deflated(data);
    for (int round = 0; round < 5; ++round) {
        InflatingPart part(deflated.bytes, data.size(), deflated.crc, "book.xlsx", "the part \"sheet\"");
        part.WaitFor(static_cast<uint64_t>(round) << 20);
    }
}

}  // namespace
