// The compound files of the shared corpus, read in place: each reads or is refused as it should
// be, and rewriting its workbook stream (for the others, the largest stream) with the same, more,
// fewer or no bytes keeps everything else, as this library and olefile read it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include "host/containers/cfb/cfb_builder.h"
#include "host/containers/cfb/rewrite_check.h"
#include "support/corpus.h"
#include "support/temp_folder.h"
#include "support/test_files.h"

namespace {

namespace fs = std::filesystem;
using namespace cfb_test;
using host::cfb::CompoundFile;
using host::cfb::Damage;
using host::cfb::EntryType;
using testing_support::ReadFile;

// Named .xls but from before compound files.
const std::set<std::string> kNotCompound = {"calamine__too_small.xls", "poi__testEXCEL_3.xls", "poi__testEXCEL_4.xls"};
// Truncated, its directory chain running past the FAT.
const std::string kRefused = "calamine__OOM_alloc3.xls";
// Opens, but its workbook stream runs past the end of the file.
const std::string kDamagedWorkbook = "poi__clusterfuzz-testcase-minimized-POIHSSFFuzzer-6537773940867072.xls";

struct CorpusFile {
    std::string name;
    std::string path;
};

// Every file at the top of the corpus and in binary/, in place.
std::vector<CorpusFile> CorpusFiles() {
    std::vector<CorpusFile> files;
    for (const std::string& name : testing_support::CorpusFiles({})) {
        files.push_back({fs::path(name).filename().string(), testing_support::CorpusPath(name)});
    }
    std::sort(files.begin(), files.end(), [](const CorpusFile& a, const CorpusFile& b) { return a.name < b.name; });
    return files;
}

bool EndsWith(const std::string& name, std::string_view end) {
    return name.ends_with(end);
}

std::vector<CorpusFile> CompoundFiles() {
    std::vector<CorpusFile> compound;
    for (const CorpusFile& file : CorpusFiles()) {
        if (CompoundFile::HasSignature(ReadFile(file.path).substr(0, 8))) {
            compound.push_back(file);
        }
    }
    return compound;
}

// The workbook stream, or for other files the largest stream of the tree.
uint32_t Target(const CompoundFile& file) {
    for (const char* name : {"Workbook", "Book"}) {
        if (std::optional<uint32_t> id = file.FindInRoot(name)) {
            return *id;
        }
    }
    uint32_t largest = 0;
    for (uint32_t id = 1; id < file.Entries().size(); ++id) {
        const host::cfb::Entry& entry = file.Entries()[id];
        if (entry.inTree && entry.type == EntryType::Stream &&
            (largest == 0 || entry.size > file.Entries()[largest].size)) {
            largest = id;
        }
    }
    return largest;
}

TEST(CfbCorpus, EveryCompoundFileReadsOrIsRefused) {
    std::vector<CorpusFile> files = CorpusFiles();
    ASSERT_GE(files.size(), 100u) << "the corpus is missing from " << QUORVANE_CORPUS_DIR;
    size_t compound = 0;
    for (const CorpusFile& corpusFile : files) {
        SCOPED_TRACE(corpusFile.name);
        std::string bytes = ReadFile(corpusFile.path);
        bool legacy = EndsWith(corpusFile.name, ".xls") || EndsWith(corpusFile.name, ".doc");
        if (!CompoundFile::HasSignature(bytes)) {
            EXPECT_TRUE(!legacy || kNotCompound.count(corpusFile.name)) << "not taken for a compound file";
            continue;
        }
        EXPECT_EQ(kNotCompound.count(corpusFile.name), 0u);
        ++compound;
        if (corpusFile.name == kRefused) {
            EXPECT_THROW(Open(bytes), Damage);
            continue;
        }
        CompoundFile file = Open(bytes);
        if (EndsWith(corpusFile.name, ".xls")) {
            EXPECT_TRUE(file.FindInRoot("Workbook") || file.FindInRoot("Book")) << "no workbook stream";
        }
        for (uint32_t id = 0; id < file.Entries().size(); ++id) {
            const host::cfb::Entry& entry = file.Entries()[id];
            if (!entry.inTree || entry.type != EntryType::Stream) {
                continue;
            }
            if (corpusFile.name == kDamagedWorkbook && entry.name == "Workbook") {
                EXPECT_THROW(file.ReadStream(id), Damage);
            } else {
                EXPECT_EQ(file.ReadStream(id).size(), entry.size) << entry.name;
            }
        }
    }
    EXPECT_EQ(compound, 39u);
}

TEST(CfbCorpus, FindsTheWorkbookStreamUnderEverySpelling) {
    std::string binary = std::string(QUORVANE_CORPUS_DIR) + "/binary/";
    const std::string capitalsBytes = ReadFile(binary + "poi__BOOK_in_capitals.xls");
    CompoundFile capitals = Open(capitalsBytes);
    ASSERT_TRUE(capitals.FindInRoot("Book"));
    EXPECT_EQ(capitals.Entries()[*capitals.FindInRoot("Book")].name, "BOOK");
    const std::string bothBytes = ReadFile(binary + "calamine__biff5-rich-text-string.xls");
    CompoundFile both = Open(bothBytes);
    ASSERT_TRUE(both.FindInRoot("Workbook") && both.FindInRoot("Book"));
    EXPECT_EQ(both.Entries()[*both.FindInRoot("Workbook")].name, "WorkBook");
    EXPECT_EQ(both.Entries()[*both.FindInRoot("Book")].name, "Book");
}

TEST(CfbCorpus, RewritesKeepEverythingButTheReplacedStream) {
    testing_support::TempFolder folder;
    OlefileCheck olefile(folder);
    for (const CorpusFile& corpusFile : CompoundFiles()) {
        if (corpusFile.name == kRefused) {
            continue;
        }
        SCOPED_TRACE(corpusFile.name);
        const std::string before = ReadFile(corpusFile.path);
        CompoundFile file = Open(before);
        uint32_t id = Target(file);
        ASSERT_NE(id, 0u);
        std::string current;
        try {
            current = file.ReadStream(id);
        } catch (const Damage&) {
            current = Bytes(5000, 1);  // a damaged stream can still be replaced
        }
        // The same bytes; more, across the cutoff upwards for small streams; fewer, across it
        // downwards for most; a few; none.
        const std::vector<std::string> replacements = {current, current + current + Bytes(5000, 2),
                                                       current.substr(0, current.size() / 2), Bytes(100, 3), ""};
        for (const std::string& bytes : replacements) {
            SCOPED_TRACE(std::to_string(bytes.size()) + " bytes");
            std::string after = Rewrite(file, id, bytes);
            ExpectKeptExceptReplaced(before, after, id, bytes);
            olefile.Add(corpusFile.path, after, PathOf(file, id), bytes);
        }
    }
    olefile.Run();
}

}  // namespace
