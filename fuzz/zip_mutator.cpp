// libFuzzer's mutations for workbook files, which are zip packages: most mutations unpack the
// package, change one part's bytes (so that the XML and record readers see near-valid input rather
// than a broken archive), or drop, duplicate or swap in a part, and pack it again; some change the raw bytes, so
// that the archive reader gets its share. Crossing over two inputs swaps a part between them.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <random>

#include "zip_parts.h"

extern "C" size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t maxSize);

namespace {

size_t Emit(const std::string& bytes, uint8_t* data, size_t maxSize) {
    if (bytes.empty() || bytes.size() > maxSize) {
        return 0;
    }
    std::memcpy(data, bytes.data(), bytes.size());
    return bytes.size();
}

// Parts whose names end in .xml or .rels, or .bin (the records of binary workbooks), get most of
// the attention.
size_t PickPart(const std::vector<fuzz::Part>& parts, std::mt19937& random) {
    for (int tries = 0; tries < 4; ++tries) {
        size_t index = random() % parts.size();
        const std::string& name = parts[index].name;
        if (name.ends_with(".xml") || name.ends_with(".rels") || name.ends_with(".bin")) {
            return index;
        }
    }
    return random() % parts.size();
}

}  // namespace

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t maxSize, unsigned int seed) {
    std::mt19937 random(seed);
    std::optional<std::vector<fuzz::Part>> parts;
    if (random() % 8 != 0) {
        parts = fuzz::ReadParts(data, size);
    }
    if (!parts || parts->empty()) {
        return LLVMFuzzerMutate(data, size, maxSize);
    }
    unsigned choice = random() % 16;
    if (choice == 0 && parts->size() > 1) {
        parts->erase(parts->begin() + static_cast<std::ptrdiff_t>(random() % parts->size()));
    } else if (choice == 1) {
        fuzz::Part copy = (*parts)[PickPart(*parts, random)];
        copy.name += random() % 2 ? "" : "x";
        parts->push_back(std::move(copy));
    } else {
        std::string& bytes = (*parts)[PickPart(*parts, random)].bytes;
        size_t used = bytes.size();
        bytes.resize(used + 64 + used / 8);
        bytes.resize(LLVMFuzzerMutate(reinterpret_cast<uint8_t*>(bytes.data()), used, bytes.size()));
    }
    size_t written = Emit(fuzz::WriteParts(*parts, random() % 4 == 0), data, maxSize);
    return written ? written : LLVMFuzzerMutate(data, size, maxSize);
}

extern "C" size_t LLVMFuzzerCustomCrossOver(const uint8_t* data1, size_t size1, const uint8_t* data2, size_t size2,
                                            uint8_t* out, size_t maxOutSize, unsigned int seed) {
    std::mt19937 random(seed);
    std::optional<std::vector<fuzz::Part>> first = fuzz::ReadParts(data1, size1);
    std::optional<std::vector<fuzz::Part>> second = fuzz::ReadParts(data2, size2);
    if (!first || !second || first->empty() || second->empty()) {
        return 0;
    }
    const fuzz::Part& donor = (*second)[PickPart(*second, random)];
    bool replaced = false;
    for (fuzz::Part& part : *first) {
        if (part.name == donor.name) {
            part.bytes = donor.bytes;
            replaced = true;
        }
    }
    if (!replaced) {
        (*first)[PickPart(*first, random)].bytes = donor.bytes;
    }
    return Emit(fuzz::WriteParts(*first, random() % 4 == 0), out, maxOutSize);
}
