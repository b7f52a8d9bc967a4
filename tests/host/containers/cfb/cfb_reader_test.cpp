// Reading compound files: what a sound file holds, the untidy files real writers leave, and
// damaged files, each refused with its reason and without a large allocation.
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "host/containers/cfb/allocation_probe.h"
#include "host/containers/cfb/cfb_builder.h"

namespace {

using namespace cfb_test;
using host::cfb::CompoundFile;
using host::cfb::Damage;
using host::cfb::EntryType;

// Each UTF-16 code unit is narrowed to one char, so the result is only meaningful for ASCII names;
// the last, Cyrillic node is therefore compared as UTF-8 bytes instead.
std::string Ascii(const std::u16string& text) {
    return std::string(text.begin(), text.end());
}

// The sample with the sizes around the cutoff, an empty stream, a Cyrillic name and spare slots.
Layout Varied(uint16_t version) {
    // The order of pushes fixes the slot ids the tests rely on: the new streams follow the
    // sample's nodes, and the Cyrillic one comes last, so tests find it at nodes.size() - 1.
    Layout layout = Sample(version);
    layout.nodes.push_back({u"Cutoff", EntryType::Stream, 0, Bytes(4096, 5)});
    // Parent 3 places this stream in the storage at slot 3 rather than in the root.
    layout.nodes.push_back({u"Below", EntryType::Stream, 3, Bytes(4095, 6)});
    layout.nodes.push_back({u"Empty", EntryType::Stream, 0, ""});
    layout.nodes.push_back({u"\u041B\u0438\u0441\u04421", EntryType::Stream, 0, Bytes(64, 7)});
    // The five spare slots follow the nodes, so the entries past the built ones must read as
    // unused.
    layout.spareSlots = 5;
    return layout;
}

// Trailing bytes after the eight signature bytes are accepted, while a seven-byte prefix, another
// format's header and an empty input are all refused.
TEST(CfbRead, TellsACompoundFileByItsSignature) {
    EXPECT_TRUE(CompoundFile::HasSignature(std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1more", 12)));
    EXPECT_FALSE(CompoundFile::HasSignature(std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A", 7)));
    EXPECT_FALSE(CompoundFile::HasSignature("PK\x03\x04 a zip archive"));
    EXPECT_FALSE(CompoundFile::HasSignature(""));
}

// The parameter is the major version, instantiated with 3 and 4 below.
class CfbReadVersion : public ::testing::TestWithParam<uint16_t> {};

TEST_P(CfbReadVersion, EveryEntryAndStreamIsWhatWasBuilt) {
    // Every file is built twice, with chains laid forwards and backwards, so each check is made
    // against both sector orders.
    for (bool backwards : {false, true}) {
        SCOPED_TRACE(backwards ? "chains running backwards" : "chains running forwards");
        Layout layout = Varied(GetParam());
        layout.reverseChains = backwards;
        const std::string fileBytes = Build(layout);
        CompoundFile file = Open(fileBytes);
        EXPECT_EQ(file.MajorVersion(), GetParam());
        const auto& entries = file.Entries();
        // The directory may hold more slots than were built; the ones past the built slots are
        // only required to be unused further down.
        ASSERT_GE(entries.size(), layout.nodes.size() + layout.spareSlots);
        for (uint32_t id = 0; id < layout.nodes.size(); ++id) {
            const Node& node = layout.nodes[id];
            const host::cfb::Entry& entry = entries[id];
            SCOPED_TRACE(Ascii(node.name));
            EXPECT_EQ(entry.type, node.type);
            EXPECT_TRUE(entry.inTree);
            // The root reports kNoEntry as its parent, whatever its node records.
            EXPECT_EQ(entry.parent, id == 0 ? host::cfb::kNoEntry : node.parent);
            EXPECT_EQ(entry.clsid, node.clsid);
            EXPECT_EQ(entry.stateBits, node.stateBits);
            EXPECT_EQ(entry.created, node.created);
            EXPECT_EQ(entry.modified, node.modified);
            if (node.type == EntryType::Stream) {
                EXPECT_EQ(entry.size, node.data.size());
                EXPECT_EQ(file.ReadStream(id), node.data);
            }
            // Names are compared only between the root and the last node, because the root's name
            // is not checked here and the last name is not ASCII.
            if (id > 0 && id + 1 < layout.nodes.size()) {
                EXPECT_EQ(entry.name, Ascii(node.name));
            }
        }
        EXPECT_EQ(entries[layout.nodes.size() - 1].name,
                  "\xD0\x9B\xD0\xB8\xD1\x81\xD1\x82"
                  "1");
        // Every slot past the built nodes, spare or not, must be unused and outside the tree.
        for (size_t id = layout.nodes.size(); id < entries.size(); ++id) {
            EXPECT_EQ(entries[id].type, EntryType::Unused);
            EXPECT_FALSE(entries[id].inTree);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Versions, CfbReadVersion, ::testing::Values(3, 4));

TEST(CfbRead, FindsEntriesOfTheRootByNameInAnyCase) {
    Layout layout = Varied(3);
    const std::string fileBytes = Build(layout);
    CompoundFile file = Open(fileBytes);
    // All four spellings resolve to slot 1, so matching ignores case.
    for (const char* name : {"Workbook", "WORKBOOK", "workbook", "wOrKbOoK"}) {
        EXPECT_EQ(file.FindInRoot(name), 1u) << name;
    }
    EXPECT_EQ(file.FindInRoot("Store"), 3u);
    uint32_t cyrillic = static_cast<uint32_t>(layout.nodes.size() - 1);
    EXPECT_EQ(file.FindInRoot("\xD0\xBB\xD0\xB8\xD1\x81\xD1\x82"
                              "1"),
              cyrillic);  // lower case
    EXPECT_EQ(file.FindInRoot("\xD0\x9B\xD0\x98\xD0\xA1\xD0\xA2"
                              "1"),
              cyrillic);  // upper case
    // Inner lies under Store, and FindInRoot looks only at the root's direct children.
    EXPECT_EQ(file.FindInRoot("Inner"), std::nullopt) << "only directly in the root";
    // Neither a part of a name nor a longer name matches.
    EXPECT_EQ(file.FindInRoot("Book"), std::nullopt);
    EXPECT_EQ(file.FindInRoot("Workbook2"), std::nullopt);
    // A byte that can never occur in UTF-8 gives nullopt rather than an exception.
    EXPECT_EQ(file.FindInRoot("\xFF"), std::nullopt);
}

TEST(CfbRead, RefusesToReadWhatIsNoStream) {
    const std::string fileBytes = Build(Sample());
    CompoundFile file = Open(fileBytes);
    // Slot 0 is the root, slot 3 a storage, slot 6 lies past the sample's nodes and 1000 past the
    // directory; each is refused with invalid_argument, not Damage.
    for (uint32_t id : {0u, 3u, 6u, 1000u}) {
        EXPECT_THROW(file.ReadStream(id), std::invalid_argument) << id;
    }
}

// Files real writers leave untidy, which the format's readers read: each still opens, and every
// stream reads as built (or as noted).
struct Untidy {
    const char* what;
    // Edits the built bytes in place.
    std::function<void(std::string&)> change;
    // Maps a stream name to the length it is expected to read as after the change.
    std::map<std::string, size_t> shortened = {};  // streams now read as their first N bytes
};

TEST(CfbRead, ReadsTheUntidyFilesRealWritersLeave) {
    Layout layout = Sample();
    layout.spareSlots = 2;
    // This is taken before the orphan is pushed, so the orphan gets this id and the first spare
    // slot is spare + 1.
    const uint32_t spare = static_cast<uint32_t>(layout.nodes.size());
    Node orphan{u"Orphan", EntryType::Stream, 0, Bytes(5000, 9)};
    // Unlinked means no tree link reaches this slot; at 5000 bytes it is a regular, not a mini,
    // stream.
    orphan.linked = false;
    layout.nodes.push_back(orphan);
    const uint32_t orphanId = spare;
    // In the short-last-sector case, 5000 = 9 * 512 + 392, so the final 512 - 392 = 120 bytes are
    // padding, and dropping them loses no stream data.
    const std::vector<Untidy> cases = {
        {"a byte after the last sector", [](std::string& f) { f += 'x'; }},
        {"the last sector short, after the last stream's end",
         [](std::string& f) { f.resize(f.size() - (512 - 5000 % 512)); }},
        {"a chain longer than its stream",
         [](std::string& f) { Set64(f, SlotOffset(f, 1) + 120, 9000); },
         {{"Workbook", 9000}}},
        {"garbage in the high half of a version 3 size",
         [](std::string& f) { Set32(f, SlotOffset(f, 1) + 124, 0xFFFFFFFF); }},
        {"a wrong count of mini FAT sectors", [](std::string& f) { Set32(f, 64, 1000); }},
        {"a count of directory sectors in version 3", [](std::string& f) { Set32(f, 40, 7); }},
        {"another minor version", [](std::string& f) { Set16(f, 24, 0x3B); }},
        {"no DIFAT marked free instead of end of chain", [](std::string& f) { Set32(f, 68, kFree); }},
        {"garbage in an unused slot",
         [=](std::string& f) {
             // The whole slot is filled with garbage except byte 66, the byte the damaged cases
             // write to change a slot's type, which stays zero.
             for (size_t k = 0; k < 128; ++k) {
                 f[SlotOffset(f, spare + 1) + k] = static_cast<char>(k == 66 ? 0 : 0xA5);
             }
         }},
        {"a name length that leaves out the last character",
         [](std::string& f) { Set16(f, SlotOffset(f, 2) + 64, 10); }},
        {"a stream with a child link", [](std::string& f) { Set32(f, SlotOffset(f, 1) + 76, 2); }},
        {"a slot outside the tree with a broken chain and name",
         [=](std::string& f) {
             // The orphan's start is moved far past the end and its name length set to 99, both
             // invalid, yet it lies outside the tree, so opening must still succeed.
             Set32(f, SlotOffset(f, orphanId) + 116, 99999);
             Set16(f, SlotOffset(f, orphanId) + 64, 99);
         }},
        {"a stream outside the tree shares sectors with one inside",
         [=](std::string& f) { Set32(f, SlotOffset(f, orphanId) + 116, SlotStart(f, 1)); }},
    };
    // Each case starts from a fresh build, so no change carries over into the next case.
    for (const Untidy& untidy : cases) {
        SCOPED_TRACE(untidy.what);
        std::string bytes = Build(layout);
        untidy.change(bytes);
        // A Damage thrown by the open or any read is turned into a failure that shows its reason,
        // and the loop goes on to the next case.
        try {
            CompoundFile file = Open(bytes);
            // Only the sample's own slots are read; the orphan is skipped because several cases
            // break its chain.
            for (uint32_t id = 1; id < spare; ++id) {
                const Node& node = layout.nodes[id];
                if (node.type != EntryType::Stream) {
                    continue;
                }
                auto shortened = untidy.shortened.find(Ascii(node.name));
                size_t length = shortened == untidy.shortened.end() ? node.data.size() : shortened->second;
                EXPECT_EQ(file.ReadStream(id), node.data.substr(0, length)) << Ascii(node.name);
            }
            EXPECT_FALSE(file.Entries()[orphanId].inTree);
        } catch (const Damage& damage) {
            ADD_FAILURE() << "refused: " << damage.what();
        }
    }
}

// A damaged file: opening it, or reading one stream of it, is refused with a reason.
struct Damaged {
    const char* what;
    std::function<void(std::string&)> change;
    // An empty stream path means the open itself must be refused.
    std::string stream;  // empty: refused when opened; otherwise when this stream is read
    // A phrase the Damage message must contain.
    std::string reason;
    // A plain function pointer; nullptr falls back to WithSpareSlots when the file is built.
    Layout (*layout)() = nullptr;  // the file it starts from; the sample with spare slots when none
};

Layout WithSpareSlots() {
    Layout layout = Sample();
    // The six spare slots give an unused slot 7, which the link cases point at.
    layout.spareSlots = 6;
    return layout;
}

Layout Version4() {
    return Sample(4);
}

// Large enough for more than 236 FAT sectors' worth of sectors, so a DIFAT can be pretended.
Layout Big() {
    Layout layout = Sample();
    // 150000 bytes fill 293 sectors of 512 bytes, which keeps the claimed counts of 120 and 237
    // FAT sectors within the file's sector count.
    layout.nodes.push_back({u"Big", EntryType::Stream, 0, Bytes(150000, 8)});
    return layout;
}

std::vector<uint32_t> DirectoryChain(const std::string& f) {
    // The chain starts at the sector recorded at header offset 48, the field the directory cases
    // overwrite.
    return Chain(f, Get32(f, 48));
}

TEST(CfbRead, RefusesDamagedFilesWithAReasonAndNoLargeAllocation) {
    // In the truncation cases, a file-ending 5000-byte stream uses 392 bytes of its last sector,
    // so cutting 121 bytes (one more than the padding) removes a data byte.
    const std::vector<Damaged> cases = {
        // The allocation table.
        {"no FAT", [](std::string& f) { Set32(f, 44, 0); }, "", "no allocation table"},
        {"an absurd FAT sector count", [](std::string& f) { Set32(f, 44, 0x7FFFFFFF); }, "",
         "allocation table is larger than the file"},
        {"a FAT sector past the end", [](std::string& f) { Set32(f, 76, 99999); }, "",
         "allocation table runs past the end of the file"},
        {"a FAT sector listed twice",
         [](std::string& f) {
             // With two FAT sectors claimed, the second header entry copies the first.
             Set32(f, 44, 2);
             Set32(f, 80, Get32(f, 76));
         },
         "", "lists one sector twice"},
        {"a FAT longer than the header's list, with no DIFAT", [](std::string& f) { Set32(f, 44, 120); }, "",
         "shorter than the table", Big},
        {"a DIFAT past the end",
         [](std::string& f) {
             // 120 FAT sectors are more than the header's list of 109 can name, so one DIFAT
             // sector is claimed, starting far past the end.
             Set32(f, 44, 120);
             Set32(f, 72, 1);
             Set32(f, 68, 99999);
         },
         "", "runs past the end of the file", Big},
        {"a DIFAT loop",
         [](std::string& f) {
             uint32_t sector = SlotStart(f, 6);
             // 237 FAT sectors need 109 header entries plus two DIFAT sectors of 127 entries each
             // (128 four-byte entries, less one for the link), so the count of 2 matches.
             Set32(f, 44, 109 + 127 + 1);
             Set32(f, 72, 2);
             Set32(f, 68, sector);
             // The last four bytes of a DIFAT sector link to the next one; pointing Big's first
             // sector at itself makes the loop.
             Set32(f, SectorOffset(f, sector) + 508, sector);
         },
         "", "list of allocation table sectors loops", Big},
        // The directory.
        {"a directory chain past the end", [](std::string& f) { Set32(f, 48, 99999); }, "", "runs past the end"},
        {"a directory chain loop",
         [](std::string& f) { Set32(f, FatEntryOffset(f, DirectoryChain(f)[2]), DirectoryChain(f)[0]); }, "",
         "allocation table loops in the directory"},
        {"a directory chain into a free sector",
         [](std::string& f) { Set32(f, FatEntryOffset(f, DirectoryChain(f)[1]), kFree); }, "", "breaks off"},
        {"a first slot that is no root", [](std::string& f) { f[SlotOffset(f, 0) + 66] = 1; }, "",
         "does not begin with the root"},
        {"a tree link back to the parent", [](std::string& f) { Set32(f, SlotOffset(f, 4) + 68, 3); }, "",
         "tree loops"},
        {"a tree link to itself", [](std::string& f) { Set32(f, SlotOffset(f, 4) + 72, 4); }, "", "tree loops"},
        {"a tree link to the root", [](std::string& f) { Set32(f, SlotOffset(f, 3) + 76, 0); }, "", "tree loops"},
        {"a tree link outside the directory", [](std::string& f) { Set32(f, SlotOffset(f, 1) + 72, 500); }, "",
         "points outside the directory"},
        {"a link to an unused slot", [](std::string& f) { Set32(f, SlotOffset(f, 1) + 72, 7); }, "",
         "neither a storage nor a stream"},
        {"a second root in the tree",
         [](std::string& f) {
             // Workbook's link goes to the unused slot 7, which is then given type 5 and a
             // two-byte name; it is still refused as neither a storage nor a stream.
             Set32(f, SlotOffset(f, 1) + 72, 7);
             f[SlotOffset(f, 7) + 66] = 5;
             Set16(f, SlotOffset(f, 7) + 64, 2);
         },
         "", "neither a storage nor a stream"},
        {"an odd name length", [](std::string& f) { Set16(f, SlotOffset(f, 1) + 64, 17); }, "", "name is malformed"},
        {"a name length past the slot's name", [](std::string& f) { Set16(f, SlotOffset(f, 1) + 64, 66); }, "",
         "name is malformed"},
        {"two entries of one storage named alike",
         [](std::string& f) {
             // Slot 5 is renamed INNER with a zero terminator at byte 10, and the length of 12
             // counts five characters plus the terminator; since names compare without case, it
             // clashes with Inner.
             const std::u16string name = u"INNER";
             for (size_t k = 0; k < name.size(); ++k) {
                 Set16(f, SlotOffset(f, 5) + 2 * k, name[k]);
             }
             Set32(f, SlotOffset(f, 5) + 10, 0);
             Set16(f, SlotOffset(f, 5) + 64, 12);
         },
         "", "same name"},
        // The mini stream.
        {"an absurd mini stream size", [](std::string& f) { Set64(f, SlotOffset(f, 0) + 120, 0xFFFFFF00); }, "",
         "mini stream is larger than the file"},
        {"a mini stream chain loop",
         [](std::string& f) {
             // A mini stream of 1024 bytes needs two 512-byte sectors, but its first FAT entry now
             // points back to itself.
             Set64(f, SlotOffset(f, 0) + 120, 1024);
             Set32(f, FatEntryOffset(f, SlotStart(f, 0)), SlotStart(f, 0));
         },
         "", "allocation table loops in the mini stream"},
        {"a mini stream longer than its chain", [](std::string& f) { Set64(f, SlotOffset(f, 0) + 120, 1024); }, "",
         "mini stream ends before its recorded size"},
        {"a mini FAT loop", [](std::string& f) { Set32(f, MiniFatEntryOffset(f, 3), 1); }, "Small",
         "mini allocation table loops in a stream"},
        {"a small stream longer than its mini chain", [](std::string& f) { Set32(f, MiniFatEntryOffset(f, 3), kEnd); },
         "Small", "ends before its recorded size"},
        {"a small stream larger than the mini stream", [](std::string& f) { Set64(f, SlotOffset(f, 2) + 120, 4000); },
         "Small", "larger than the mini stream"},
        // A stream's own chain.
        {"a FAT loop in a stream",
         [](std::string& f) { Set32(f, FatEntryOffset(f, Chain(f, SlotStart(f, 1))[5]), SlotStart(f, 1)); }, "Workbook",
         "allocation table loops in a stream"},
        {"a stream starting past the end", [](std::string& f) { Set32(f, SlotOffset(f, 1) + 116, 99999); }, "Workbook",
         "runs past the end of the file"},
        {"a stream chain into a free sector",
         [](std::string& f) { Set32(f, FatEntryOffset(f, SlotStart(f, 1)), kFree); }, "Workbook", "breaks off"},
        {"a stream longer than its chain", [](std::string& f) { Set64(f, SlotOffset(f, 1) + 120, 11000); }, "Workbook",
         "ends before its recorded size"},
        {"a 4 GB stream in a small version 3 file",
         [](std::string& f) { Set32(f, SlotOffset(f, 1) + 120, 0xFFFFFFF0); }, "Workbook", "larger than the file"},
        {"a terabyte stream in a small version 4 file",
         [](std::string& f) { Set64(f, SlotOffset(f, 1) + 120, uint64_t{1} << 40); }, "Workbook",
         "larger than the file", Version4},
        // Truncated files and broken headers.
        {"a file cut inside a stream", [](std::string& f) { f.resize(SectorOffset(f, SlotStart(f, 4)) + 100); },
         "Store/Inner", "larger than the file"},
        {"a file cut inside the last sector of a stream",
         [](std::string& f) { f.resize(f.size() - (512 - 5000 % 512) - 1); }, "Store/Inner",
         "runs past the end of the file"},
        {"a file cut to its header", [](std::string& f) { f.resize(512); }, "",
         "allocation table is larger than the file"},
        {"a file cut inside its header", [](std::string& f) { f.resize(300); }, "", "ends inside its header"},
        {"a sector shift of 10", [](std::string& f) { Set16(f, 30, 10); }, "", "version and sector size"},
        {"version 4 with 512-byte sectors", [](std::string& f) { Set16(f, 26, 4); }, "", "version and sector size"},
        {"version 2", [](std::string& f) { Set16(f, 26, 2); }, "", "version and sector size"},
        {"a mini sector shift of 7", [](std::string& f) { Set16(f, 32, 7); }, "", "mini sector size"},
        {"a cutoff of 8192", [](std::string& f) { Set32(f, 56, 8192); }, "", "cutoff"},
        {"a big-endian byte order mark", [](std::string& f) { Set16(f, 28, 0xFEFF); }, "", "byte order"},
        {"no signature", [](std::string& f) { f[0] = 'X'; }, "", "no compound file"},
    };
    for (const Damaged& damaged : cases) {
        SCOPED_TRACE(damaged.what);
        // Calls the case's layout function, or WithSpareSlots when none is given.
        std::string bytes = Build((damaged.layout ? damaged.layout : WithSpareSlots)());
        damaged.change(bytes);
        std::string reason;
        // The probe is made before Open, so the largest allocation covers both the open and every
        // read.
        AllocationProbe probe;
        try {
            CompoundFile file = Open(bytes);
            if (damaged.stream.empty()) {
                ADD_FAILURE() << "opened";
                continue;
            }
            uint32_t id = Find(file, damaged.stream);
            // Every other stream in the tree must still read, so the damage is proved to stay with
            // that one stream.
            for (uint32_t other = 1; other < file.Entries().size(); ++other) {
                const host::cfb::Entry& entry = file.Entries()[other];
                if (other != id && entry.inTree && entry.type == EntryType::Stream) {
                    EXPECT_NO_THROW(file.ReadStream(other)) << "the damage is the one stream's alone";
                }
            }
            file.ReadStream(id);
            ADD_FAILURE() << "the stream was read";
        } catch (const Damage& damage) {
            reason = damage.what();
        }
        // If nothing threw, the reason stays empty and will not contain the expected phrase.
        EXPECT_NE(reason.find(damaged.reason), std::string::npos) << reason;
        // 64 KiB of headroom is allowed above the file's own size.
        EXPECT_LE(probe.Largest(), bytes.size() + 65536) << "an allocation beyond what the file holds";
    }
}

}  // namespace
