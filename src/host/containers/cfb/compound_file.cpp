/*
 * Gives CompoundFile its methods over a SourceFile. The constructor lets OpenSource read and check
 * the whole file and fill m_entries, ReadStream copies a stream's extents into one buffer, and
 * Write passes the source, the entries and the new bytes to WriteReplaced. FindInRoot and
 * CheckStreamId work from the entries, with FindInRoot also reading names from the raw directory
 * bytes.
 */
#include "host/containers/cfb/compound_file.h"

#include <cstring>
#include <stdexcept>

#include "host/containers/cfb/directory.h"
#include "host/containers/cfb/names.h"
#include "host/containers/cfb/source_file.h"

namespace host::cfb {

ReadAt ReadFromMemory(std::string_view bytes) {
    return [bytes](uint64_t offset, char* buffer, size_t length) {
        // Comparing against the remaining size avoids computing offset + length, which could
        // overflow; a request past the bytes returns false.
        if (offset > bytes.size() || bytes.size() - offset < length) {
            return false;
        }
        std::memcpy(buffer, bytes.data() + offset, length);
        return true;
    };
}

bool CompoundFile::HasSignature(std::string_view firstBytes) {
    return firstBytes.substr(0, 8) == std::string_view("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
}

CompoundFile::CompoundFile(ReadAt read, uint64_t fileSize)
    : m_source(OpenSource(std::move(read), fileSize, m_entries)) {}

CompoundFile::~CompoundFile() = default;
CompoundFile::CompoundFile(CompoundFile&&) noexcept = default;
CompoundFile& CompoundFile::operator=(CompoundFile&&) noexcept = default;

uint16_t CompoundFile::MajorVersion() const {
    return m_source->header.majorVersion;
}

std::optional<uint32_t> CompoundFile::FindInRoot(std::string_view name) const {
    std::optional<std::u16string> wanted = Utf16FromUtf8(name);
    // A name that Utf16FromUtf8 cannot convert finds nothing.
    if (!wanted) {
        return std::nullopt;
    }
    std::string_view directory = m_source->directory;
    // Slot 0 is skipped; only entries in the tree whose parent is slot 0 are compared, by the name
    // decoded from the slot's own directory bytes.
    for (uint32_t id = 1; id < m_entries.size(); ++id) {
        if (m_entries[id].inTree && m_entries[id].parent == 0 &&
            SameName(SlotName(directory.substr(id * kEntrySize, kEntrySize)), *wanted)) {
            return id;
        }
    }
    return std::nullopt;
}

void CompoundFile::CheckStreamId(uint32_t id, bool inTree) const {
    if (id >= m_entries.size() || m_entries[id].type != EntryType::Stream || (inTree && !m_entries[id].inTree)) {
        throw std::invalid_argument("compound file: slot " + std::to_string(id) + " is no stream" +
                                    (inTree ? " of the tree" : ""));
    }
}

std::string CompoundFile::ReadStream(uint32_t id) const {
    CheckStreamId(id, false);
    const StreamPlace& place = m_source->streams[id];
    // A stream whose chain was found damaged at open keeps its reason, and it is thrown only when
    // that stream is read.
    if (!place.damage.empty()) {
        throw Damage(place.damage);
    }
    std::string bytes(static_cast<size_t>(m_entries[id].size), '\0');
    uint64_t at = 0;
    // Each extent is read into the buffer directly after the one before it.
    for (const Extent& extent : place.extents) {
        ReadBytes(*m_source, extent.offset, bytes.data() + at, extent.length);
        at += extent.length;
    }
    return bytes;
}

void CompoundFile::Write(uint32_t id, std::string_view bytes, const Sink& sink) const {
    CheckStreamId(id, true);
    WriteReplaced(*m_source, m_entries, id, bytes, sink);
}

}  // namespace host::cfb
