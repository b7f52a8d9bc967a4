/*
 * Checks that a rewritten compound file keeps everything of its source except the replaced stream,
 * and gathers rewrites so Python's olefile can read them independently. ExpectKeptExceptReplaced
 * opens both files and compares the fixed header bytes and every directory slot. It reads back
 * each stream, then rewrites the result once more to confirm that the same bytes give the same
 * output. OlefileCheck::Add writes each rewritten file and its expected stream to disk and appends
 * a line to an in-memory manifest. Run must follow every Add, since only Run writes the manifest
 * and hands it to the script.
 */
#include "host/containers/cfb/rewrite_check.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "host/containers/cfb/cfb_builder.h"
#include "support/test_files.h"

namespace cfb_test {

using host::cfb::CompoundFile;
using host::cfb::EntryType;

void ExpectKeptExceptReplaced(const std::string& before, const std::string& after, uint32_t id,
                              std::string_view bytes) {
    // Both files are held in optionals because they are built inside the try; FAIL returns from
    // the function when either fails to open.
    std::optional<CompoundFile> old;
    std::optional<CompoundFile> now;
    try {
        old.emplace(Open(before));
        now.emplace(Open(after));
    } catch (const host::cfb::Damage& damage) {
        FAIL() << "does not open: " << damage.what();
    }
    ASSERT_EQ(now->Entries().size(), old->Entries().size());
    // The output must be a whole number of sectors.
    EXPECT_EQ(after.size() % SectorSize(after), 0u);
    // Bytes 40 to 51 and the fields after the cutoff are skipped, since the writer may lay out
    // counts and first sectors afresh.
    EXPECT_EQ(after.substr(0, 40), before.substr(0, 40)) << "signature, CLSID, versions, byte order, sector sizes";
    EXPECT_EQ(after.substr(52, 8), before.substr(52, 8)) << "transaction signature, cutoff";
    for (uint32_t slot = 0; slot < old->Entries().size(); ++slot) {
        SCOPED_TRACE("slot " + std::to_string(slot) + " " + old->Entries()[slot].name);
        EntryType type = old->Entries()[slot].type;
        // Only the start and size of the root and of streams are laid out anew.
        size_t kept = type == EntryType::Root || type == EntryType::Stream ? 116 : 128;
        EXPECT_EQ(after.substr(SlotOffset(after, slot), kept), before.substr(SlotOffset(before, slot), kept));
        EXPECT_EQ(now->Entries()[slot].inTree, old->Entries()[slot].inTree);
        EXPECT_EQ(now->Entries()[slot].parent, old->Entries()[slot].parent);
        if (type != EntryType::Stream) {
            continue;
        }
        if (slot == id) {
            EXPECT_EQ(now->ReadStream(slot), bytes);
            continue;
        }
        std::string was;
        try {
            was = old->ReadStream(slot);
        } catch (const host::cfb::Damage&) {
            // Only a stream outside the tree may fail to read, because the writer refuses when a
            // stream in the tree is damaged.
            EXPECT_FALSE(old->Entries()[slot].inTree);
            EXPECT_EQ(now->Entries()[slot].size, 0u) << "an unreadable stream outside the tree is written empty";
            continue;
        }
        EXPECT_EQ(now->ReadStream(slot), was);
    }
    // Rewriting the output with the same bytes must reproduce it byte for byte.
    EXPECT_TRUE(Rewrite(*now, id, bytes) == after) << "a second rewrite with the same bytes changes the file";
}

std::string PathOf(const CompoundFile& file, uint32_t id) {
    std::string path = file.Entries()[id].name;
    // Prepends each ancestor's name until the root, id 0, is reached, so the root's name never
    // appears in the path.
    for (uint32_t parent = file.Entries()[id].parent; parent != 0; parent = file.Entries()[parent].parent) {
        path = file.Entries()[parent].name + "/" + path;
    }
    return path;
}

void OlefileCheck::Add(const std::string& original, const std::string& rewritten, const std::string& streamPath,
                       std::string_view expected) {
    // The counter gives each rewrite its own file name: rewrite0, rewrite1 and so on.
    std::string name = m_folder / ("rewrite" + std::to_string(m_count++));
    testing_support::WriteFile(name + ".cfb", rewritten);
    testing_support::WriteFile(name + ".expected", std::string(expected));
    // Each manifest line holds the source file, the rewritten file, the stream path and the
    // expected-bytes file, separated by tabs.
    m_manifest += original + "\t" + name + ".cfb\t" + streamPath + "\t" + name + ".expected\n";
}

void OlefileCheck::Run() {
    // Stops early with a clear message when python3 cannot import olefile.
    ASSERT_EQ(std::system("/usr/bin/python3 -c 'import olefile' 2>/dev/null"), 0)
        << "python3 with olefile is needed (scripts/setup-debian installs it)";
    std::string manifest = m_folder / "olefile-manifest.tsv";
    std::string report = m_folder / "olefile-report.txt";
    testing_support::WriteFile(manifest, m_manifest);
    std::string script = std::string(QUORVANE_SOURCE_DIR) + "/tests/host/containers/cfb/check_with_olefile.py";
    // Every path is quoted, and stdout and stderr both go into the report, which is printed on a
    // nonzero exit.
    std::string command = "/usr/bin/python3 '" + script + "' '" + manifest + "' > '" + report + "' 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << testing_support::ReadFile(report);
}

}  // namespace cfb_test
