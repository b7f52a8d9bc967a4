// What reading a compound file learnt of it: the checked places of everything in it, for reading
// streams and for writing the file anew.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/containers/cfb/chains.h"
#include "host/containers/cfb/compound_file.h"
#include "host/containers/cfb/header.h"

namespace host::cfb {

// Where a stream's bytes lie in the file.
struct StreamPlace {
    Extents extents;     // in order, adding up to the stream's size
    std::string damage;  // why its chain cannot be read; empty when it can
};

struct SourceFile {
    ReadAt read;
    uint64_t fileSize = 0;
    Header header;
    std::string directory;             // every slot as read, whole sectors
    std::vector<StreamPlace> streams;  // by slot; empty for slots that are no streams
};

// Reads and checks the file; fills entries. Throws Damage.
std::unique_ptr<SourceFile> OpenSource(ReadAt read, uint64_t fileSize, std::vector<Entry>& entries);

// Reads length bytes at offset, which the caller has checked lie inside the file; Damage when the
// file is shorter after all.
void ReadBytes(const SourceFile& source, uint64_t offset, char* buffer, uint64_t length);

// Writes the file with stream id holding bytes (see CompoundFile::Write).
void WriteReplaced(const SourceFile& source, const std::vector<Entry>& entries, uint32_t id, std::string_view bytes,
                   const Sink& sink);

}  // namespace host::cfb
