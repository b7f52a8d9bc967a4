// Opening a compound file from arbitrary bytes and reading every stream. Damage is the only
// refusal. When the file opens, one stream (picked by the input) is replaced by bytes of a length
// the input picks, on either side of the mini stream cutoff; the file written must open, and hold
// the same entries, the new stream and every other stream unchanged.
#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "fuzz_check.h"
#include "host/containers/cfb/compound_file.h"

namespace {

using host::cfb::CompoundFile;
using host::cfb::Damage;
using host::cfb::Entry;
using host::cfb::EntryType;

bool SameEntry(const Entry& a, const Entry& b) {
    return a.name == b.name && a.type == b.type && a.inTree == b.inTree && a.parent == b.parent && a.clsid == b.clsid &&
           a.stateBits == b.stateBits && a.created == b.created && a.modified == b.modified;
}

std::string NewBytes(std::string_view input) {
    auto at = [&](size_t back) { return static_cast<unsigned char>(input[input.size() - back]); };
    size_t length = (at(1) * 256 + at(2)) % 9000;
    std::string bytes(length, '\0');
    for (size_t i = 0; i < length; ++i) {
        bytes[i] = input[i % input.size()];
    }
    return bytes;
}

void Rewrite(const CompoundFile& file, const std::map<uint32_t, std::string>& streams, bool allRead,
             std::string_view input) {
    uint32_t id = std::next(streams.begin(), static_cast<long>(input.size() % streams.size()))->first;
    std::string bytes = NewBytes(input);
    std::string written;
    try {
        file.Write(id, bytes, [&](std::string_view piece) { written += piece; });
    } catch (const Damage&) {
        fuzz::Require(!allRead, "a file whose streams all read is written");
        return;
    }
    std::optional<CompoundFile> reread;
    try {
        reread.emplace(host::cfb::ReadFromMemory(written), written.size());
    } catch (const Damage& damage) {
        fuzz::Require(false, std::string("the file written opens: ") + damage.what());
    }
    const auto& before = file.Entries();
    const auto& after = reread->Entries();
    fuzz::Require(after.size() == before.size(), "the file written has every slot");
    for (uint32_t slot = 0; slot < before.size(); ++slot) {
        fuzz::Require(SameEntry(before[slot], after[slot]), "the file written keeps every entry");
    }
    fuzz::Require(reread->ReadStream(id) == bytes, "the replaced stream holds the new bytes");
    for (const auto& [other, content] : streams) {
        if (other != id) {
            fuzz::Require(reread->ReadStream(other) == content, "the other streams keep their bytes");
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    std::optional<CompoundFile> file;
    try {
        file.emplace(host::cfb::ReadFromMemory(input), input.size());
    } catch (const Damage& damage) {
        fuzz::Require(*damage.what() != '\0', "a refusal says why");
        return 0;
    }
    std::map<uint32_t, std::string> streams;  // the streams of the tree that read
    bool allRead = true;
    for (uint32_t id = 0; id < file->Entries().size(); ++id) {
        const Entry& entry = file->Entries()[id];
        if (entry.type != EntryType::Stream) {
            continue;
        }
        try {
            std::string bytes = file->ReadStream(id);
            fuzz::Require(bytes.size() == entry.size, "a stream reads as long as its size");
            if (entry.inTree) {
                streams.emplace(id, std::move(bytes));
            }
        } catch (const Damage&) {
            allRead = allRead && !entry.inTree;
        }
    }
    if (!streams.empty()) {
        Rewrite(*file, streams, allRead, input);
    }
    return 0;
}
