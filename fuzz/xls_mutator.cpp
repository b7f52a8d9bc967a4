// libFuzzer's mutations for .xls files: most take the workbook stream out of the compound file,
// change one record (its bytes, its length, or drop, repeat or swap it) and write the compound
// file again with the library's writer, so that the BIFF reader sees near-valid streams rather than
// a broken container; some change the raw bytes, so that the container reader gets its share.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "host/containers/cfb/compound_file.h"

extern "C" size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t maxSize);

namespace {

struct Opened {
    std::string file;
    std::optional<host::cfb::CompoundFile> container;
    uint32_t stream = 0;
    std::vector<std::string> records;  // each whole, header and body
};

std::optional<Opened> Open(const uint8_t* data, size_t size) {
    Opened opened;
    opened.file.assign(reinterpret_cast<const char*>(data), size);
    try {
        opened.container.emplace(host::cfb::ReadFromMemory(opened.file), opened.file.size());
        std::optional<uint32_t> id = opened.container->FindInRoot("Workbook");
        if (!id) {
            id = opened.container->FindInRoot("Book");
        }
        if (!id || opened.container->Entries()[*id].type != host::cfb::EntryType::Stream) {
            return std::nullopt;
        }
        opened.stream = *id;
        std::string stream = opened.container->ReadStream(*id);
        size_t at = 0;
        while (at + 4 <= stream.size()) {
            size_t length = static_cast<uint8_t>(stream[at + 2]) | (static_cast<uint8_t>(stream[at + 3]) << 8);
            length = std::min(length, stream.size() - at - 4);
            opened.records.push_back(stream.substr(at, 4 + length));
            at += 4 + length;
        }
        if (at < stream.size()) {
            opened.records.push_back(stream.substr(at));
        }
    } catch (const std::exception&) {
        return std::nullopt;
    }
    return opened.records.empty() ? std::nullopt : std::optional<Opened>(std::move(opened));
}

size_t Emit(const Opened& opened, uint8_t* data, size_t maxSize) {
    std::string stream;
    for (const std::string& record : opened.records) {
        stream += record;
    }
    std::string out;
    try {
        opened.container->Write(opened.stream, stream, [&](std::string_view bytes) { out.append(bytes); });
    } catch (const std::exception&) {
        return 0;
    }
    if (out.empty() || out.size() > maxSize) {
        return 0;
    }
    std::memcpy(data, out.data(), out.size());
    return out.size();
}

void SetLength(std::string& record) {
    size_t length = std::min<size_t>(record.size() - 4, 0xFFFF);
    record[2] = static_cast<char>(length & 0xFF);
    record[3] = static_cast<char>(length >> 8);
}

}  // namespace

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t maxSize, unsigned int seed) {
    std::mt19937 random(seed);
    std::optional<Opened> opened;
    if (random() % 8 != 0) {
        opened = Open(data, size);
    }
    if (!opened) {
        return LLVMFuzzerMutate(data, size, maxSize);
    }
    std::vector<std::string>& records = opened->records;
    size_t index = random() % records.size();
    unsigned choice = random() % 16;
    if (choice == 0 && records.size() > 1) {
        records.erase(records.begin() + static_cast<std::ptrdiff_t>(index));
    } else if (choice == 1) {
        records.insert(records.begin() + static_cast<std::ptrdiff_t>(index), records[random() % records.size()]);
    } else if (choice == 2) {
        std::swap(records[index], records[random() % records.size()]);
    } else if (choice == 3 && records[index].size() >= 4) {
        records[index][2 + random() % 2] = static_cast<char>(random());  // a length that lies
    } else if (records[index].size() >= 4) {
        std::string& record = records[index];
        size_t used = record.size() - 4;
        std::string body = record.substr(4);
        body.resize(used + 16 + used / 4);
        body.resize(LLVMFuzzerMutate(reinterpret_cast<uint8_t*>(body.data()), used, body.size()));
        record = record.substr(0, 4) + body;
        if (random() % 4 != 0) {
            SetLength(record);
        }
    }
    size_t written = Emit(*opened, data, maxSize);
    return written ? written : LLVMFuzzerMutate(data, size, maxSize);
}
