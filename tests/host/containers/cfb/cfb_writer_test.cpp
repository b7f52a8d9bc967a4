// Writing a compound file back with one stream replaced: everything else kept, the replaced
// stream moved between the mini stream and regular sectors as its size asks, the FAT continued
// in a DIFAT when it outgrows the header, the output in large pieces and the other streams copied
// without holding them in memory.
#include <gtest/gtest.h>

#include "host/containers/cfb/allocation_probe.h"
#include "host/containers/cfb/cfb_builder.h"
#include "host/containers/cfb/rewrite_check.h"
#include "support/temp_folder.h"
#include "support/test_files.h"

namespace {

using namespace cfb_test;
using host::cfb::CompoundFile;
using host::cfb::Damage;
using host::cfb::EntryType;
using testing_support::WriteFile;

// The sample with header fields a writer could forget to keep (olefile, reading strictly, accepts
// these), spare slots, and chains running backwards.
std::string Source(uint16_t version) {
    Layout layout = Sample(version);
    layout.spareSlots = 3;
    layout.reverseChains = true;
    std::string file = Build(layout);
    Set16(file, 24, 0x3B);  // minor version
    Set32(file, 52, 7);     // transaction signature
    return file;
}

class CfbWriteVersion : public ::testing::TestWithParam<uint16_t> {};

TEST_P(CfbWriteVersion, ReplacesOneStreamAtAnySizeAndKeepsEverythingElse) {
    testing_support::TempFolder folder;
    OlefileCheck olefile(folder);
    const std::string before = Source(GetParam());
    WriteFile(folder / "before.cfb", before);
    CompoundFile file = Open(before);
    // Regular and mini streams, in the root and in a storage, to sizes on both sides of the cutoff.
    for (const char* path : {"Workbook", "Small", "Store/Inner", "Store/Tiny"}) {
        for (size_t size : {0, 1, 64, 65, 4095, 4096, 4097, 30000}) {
            SCOPED_TRACE(std::string(path) + " of " + std::to_string(size) + " bytes");
            std::string bytes = Bytes(size, static_cast<uint32_t>(size) + 100);
            uint32_t id = Find(file, path);
            std::string after = Rewrite(file, id, bytes);
            ExpectKeptExceptReplaced(before, after, id, bytes);
            olefile.Add(folder / "before.cfb", after, path, bytes);
        }
    }
    olefile.Run();
}

INSTANTIATE_TEST_SUITE_P(Versions, CfbWriteVersion, ::testing::Values(3, 4));

TEST(CfbWrite, ContinuesTheFatInADifatWhenItOutgrowsTheHeader) {
    testing_support::TempFolder folder;
    OlefileCheck olefile(folder);
    const std::string small = Source(3);
    // 109 FAT sectors of 128 entries cover 7 MB of 512-byte sectors.
    const std::string large = Bytes(9 << 20, 11);
    uint32_t workbook = Find(Open(small), "Workbook");
    std::string grown = Rewrite(Open(small), workbook, large);
    EXPECT_GT(Get32(grown, 44), 109u) << "FAT sectors";
    EXPECT_GE(Get32(grown, 72), 1u) << "DIFAT sectors";
    ExpectKeptExceptReplaced(small, grown, workbook, large);
    WriteFile(folder / "small.cfb", small);
    olefile.Add(folder / "small.cfb", grown, "Workbook", large);

    std::string shrunk = Rewrite(Open(grown), workbook, "short again");
    EXPECT_EQ(Get32(shrunk, 72), 0u);
    EXPECT_EQ(Get32(shrunk, 68), kEnd);
    ExpectKeptExceptReplaced(grown, shrunk, workbook, "short again");
    WriteFile(folder / "grown.cfb", grown);
    olefile.Add(folder / "grown.cfb", shrunk, "Workbook", "short again");
    olefile.Run();
}

TEST(CfbWrite, KeepsSlotsOutsideTheTree) {
    Layout layout = Sample();
    layout.spareSlots = 2;
    for (auto [name, type, size] : {std::tuple{u"Kept", EntryType::Stream, 5000},
                                    {u"KeptSmall", EntryType::Stream, 100},
                                    {u"Broken", EntryType::Stream, 6000},
                                    {u"Lost", EntryType::Storage, 0}}) {
        Node orphan{name, type, 0, Bytes(size, 20)};
        orphan.linked = false;
        orphan.clsid[0] = 0x77;
        layout.nodes.push_back(orphan);
    }
    std::string before = Build(layout);
    CompoundFile original = Open(before);
    const uint32_t broken = 8;
    const uint32_t garbage = static_cast<uint32_t>(layout.nodes.size());
    ASSERT_EQ(original.Entries()[broken].name, "Broken");
    Set32(before, SlotOffset(before, broken) + 116, 99999);
    for (size_t k = 0; k < 128; ++k) {
        before[SlotOffset(before, garbage) + k] = static_cast<char>(k == 66 ? 0 : 0x5A);
    }
    std::string after = Rewrite(Open(before), 1, "new");
    ExpectKeptExceptReplaced(before, after, 1, "new");
    CompoundFile rewritten = Open(after);
    EXPECT_EQ(rewritten.ReadStream(6), layout.nodes[6].data);
    EXPECT_EQ(rewritten.ReadStream(7), layout.nodes[7].data);
    EXPECT_EQ(SlotStart(after, broken), kEnd);
    EXPECT_EQ(rewritten.Entries()[broken].clsid[0], 0x77);
    EXPECT_EQ(after.substr(SlotOffset(after, garbage), 128), before.substr(SlotOffset(before, garbage), 128));
}

TEST(CfbWrite, HandsTheOutputOverInLargePiecesInOrder) {
    const std::string fileBytes = Source(3);
    CompoundFile file = Open(fileBytes);
    std::vector<size_t> pieces;
    std::string whole;
    file.Write(1, Bytes(3500000, 12), [&](std::string_view piece) {
        pieces.push_back(piece.size());
        whole += piece;
    });
    ASSERT_EQ(pieces.size(), 4u);
    for (size_t i = 0; i + 1 < pieces.size(); ++i) {
        EXPECT_EQ(pieces[i], size_t{1} << 20);
    }
    EXPECT_EQ(whole, Rewrite(file, 1, Bytes(3500000, 12)));
}

TEST(CfbWrite, CopiesTheOtherStreamsWithoutHoldingThem) {
    Layout layout = Sample(4);    // the test builder makes no DIFAT, which 24 MB of 512-byte sectors need
    layout.reverseChains = true;  // no long runs to read at once
    layout.nodes.push_back({u"Big", EntryType::Stream, 0, Bytes(24 << 20, 13)});
    const std::string before = Build(layout);
    layout = {};
    CompoundFile file = Open(before);
    const std::string big = file.ReadStream(6);
    uint64_t written = 0;
    auto count = [&](std::string_view piece) { written += piece.size(); };
    {
        AllocationProbe probe;
        file.Write(1, "a new workbook", count);
        EXPECT_LT(probe.PeakHeld(), size_t{3} << 20) << "while copying a 24 MB stream";
    }
    {
        AllocationProbe probe;
        file.Write(6, big, count);
        EXPECT_LT(probe.PeakHeld(), size_t{3} << 20) << "beyond the new stream's own bytes";
    }
    EXPECT_GT(written, uint64_t{48} << 20);
}

TEST(CfbWrite, RefusesBeforeWritingWhenAnotherStreamIsDamaged) {
    std::string before = Build(Sample());
    Set64(before, SlotOffset(before, 4) + 120, 50000);  // Store/Inner longer than its chain
    CompoundFile file = Open(before);
    bool wrote = false;
    EXPECT_THROW(file.Write(1, "new", [&](std::string_view) { wrote = true; }), Damage);
    EXPECT_FALSE(wrote);
    // The damaged stream itself can be replaced.
    std::string after = Rewrite(file, 4, "mended");
    EXPECT_EQ(Open(after).ReadStream(4), "mended");
    EXPECT_EQ(Open(after).ReadStream(1), Sample().nodes[1].data);
}

TEST(CfbWrite, RefusesWhatIsNoStreamOfTheTree) {
    Layout layout = Sample();
    Node orphan{u"Orphan", EntryType::Stream, 0, "x"};
    orphan.linked = false;
    layout.nodes.push_back(orphan);
    const std::string fileBytes = Build(layout);
    CompoundFile file = Open(fileBytes);
    for (uint32_t id : {0u, 3u, 6u, 7u, 1000u}) {
        EXPECT_THROW(Rewrite(file, id, "x"), std::invalid_argument) << id;
    }
}

}  // namespace
