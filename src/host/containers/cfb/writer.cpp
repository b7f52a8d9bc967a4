// Writing a compound file anew with one stream replaced. The layout is worked out in full before
// the first byte goes out, every part contiguous in this order: header, FAT, DIFAT, directory,
// mini FAT, mini stream, then the regular streams in slot order. So the FAT is a list of runs
// and needs no table in memory, and the other streams are copied straight from the source.
#include <optional>
#include <stdexcept>

#include "host/binary/little_endian.h"
#include "host/containers/cfb/directory.h"
#include "host/containers/cfb/output.h"
#include "host/containers/cfb/source_file.h"

namespace host::cfb {

namespace {

// A stream of the new file.
struct Placed {
    uint32_t id = 0;
    uint64_t size = 0;
    bool replaced = false;
    uint32_t first = kEndOfChain;  // its first sector, or mini sector
};

// A run of consecutive sectors: one chain, or FAT or DIFAT sectors (marked as such).
struct Run {
    uint32_t first = 0;
    uint64_t count = 0;
    uint32_t marker = kEndOfChain;  // kEndOfChain: a chain; otherwise the mark of each sector
};

class Rewrite {
public:
    Rewrite(const SourceFile& source, const std::vector<Entry>& entries, uint32_t id, std::string_view bytes)
        : m_source(source),
          m_entries(entries),
          m_bytes(bytes),
          m_sectorSize(source.header.sectorSize),
          m_newPlace(entries.size()) {
        if (source.header.majorVersion == 3 && bytes.size() > kMaxVersion3StreamSize) {
            throw std::length_error("compound file: a version 3 stream holds at most 2 GB");
        }
        Choose(id);
        Lay();
    }

    void Emit(const Sink& sink) const {
        Output out(sink);
        EmitHeader(out);
        EmitFat(out);
        EmitDifat(out);
        EmitDirectory(out);
        EmitMiniFat(out);
        for (const Placed& stream : m_mini) {
            EmitStream(out, stream);
            out.PadTo(kMiniSectorSize);
        }
        out.PadTo(m_sectorSize);
        for (const Placed& stream : m_regular) {
            EmitStream(out, stream);
            out.PadTo(m_sectorSize);
        }
        if (out.Written() != (m_totalSectors + 1) * m_sectorSize) {
            throw std::logic_error("compound file: the file written differs from its layout");
        }
        out.Finish();
    }

private:
    // Which streams the new file holds, and where each goes (mini stream or regular sectors).
    void Choose(uint32_t id) {
        for (uint32_t slot = 0; slot < m_entries.size(); ++slot) {
            const Entry& entry = m_entries[slot];
            if (entry.type != EntryType::Stream) {
                continue;
            }
            const std::string& damage = m_source.streams[slot].damage;
            if (slot != id && !damage.empty()) {
                if (entry.inTree) {
                    throw Damage(damage);
                }
                m_newPlace[slot] = {kEndOfChain, 0};  // unreadable and outside the tree: no data to keep
                continue;
            }
            Placed stream{slot, slot == id ? m_bytes.size() : entry.size, slot == id};
            if (stream.size == 0) {
                m_newPlace[slot] = {kEndOfChain, 0};
            } else {
                (stream.size < kMiniStreamCutoff ? m_mini : m_regular).push_back(stream);
            }
        }
    }

    void Lay() {
        uint64_t miniSectors = 0;
        for (Placed& stream : m_mini) {
            stream.first = static_cast<uint32_t>(miniSectors);
            miniSectors += CeilDiv(stream.size, kMiniSectorSize);
        }
        m_miniStreamSize = miniSectors * kMiniSectorSize;
        m_miniFatSectors = CeilDiv(miniSectors * 4, m_sectorSize);
        m_miniStreamSectors = CeilDiv(m_miniStreamSize, m_sectorSize);
        m_directorySectors = m_source.directory.size() / m_sectorSize;
        uint64_t regularSectors = 0;
        for (const Placed& stream : m_regular) {
            regularSectors += CeilDiv(stream.size, m_sectorSize);
        }
        uint64_t dataSectors = m_directorySectors + m_miniFatSectors + m_miniStreamSectors + regularSectors;

        // The FAT covers itself and the DIFAT: grow both until they cover everything.
        const uint64_t perFatSector = m_sectorSize / 4;
        const uint64_t perDifatSector = perFatSector - 1;
        for (;;) {
            uint64_t fat = CeilDiv(dataSectors + m_fatSectors + m_difatSectors, perFatSector);
            uint64_t difat = fat > kHeaderDifatEntries ? CeilDiv(fat - kHeaderDifatEntries, perDifatSector) : 0;
            if (fat == m_fatSectors && difat == m_difatSectors) {
                break;
            }
            m_fatSectors = fat;
            m_difatSectors = difat;
        }
        m_totalSectors = dataSectors + m_fatSectors + m_difatSectors;
        if (m_totalSectors > kMaxRegularSector) {
            throw std::length_error("compound file: the new file would need more sectors than the format numbers");
        }

        uint64_t next = 0;
        auto take = [&](uint64_t count, uint32_t marker) {
            Run run{static_cast<uint32_t>(next), count, marker};
            if (count > 0) {
                m_runs.push_back(run);
            }
            next += count;
            return run.first;
        };
        take(m_fatSectors, kFatSector);
        m_firstDifat = take(m_difatSectors, kDifatSector);
        m_firstDirectory = take(m_directorySectors, kEndOfChain);
        m_firstMiniFat = take(m_miniFatSectors, kEndOfChain);
        uint32_t miniStream = take(m_miniStreamSectors, kEndOfChain);
        m_newPlace[0] = {m_miniStreamSize > 0 ? miniStream : kEndOfChain, m_miniStreamSize};
        for (Placed& stream : m_regular) {
            stream.first = take(CeilDiv(stream.size, m_sectorSize), kEndOfChain);
        }
        for (const std::vector<Placed>* list : {&m_mini, &m_regular}) {
            for (const Placed& stream : *list) {
                m_newPlace[stream.id] = {stream.first, stream.size};
            }
        }
    }

    void EmitHeader(Output& out) const {
        namespace f = header_field;
        std::string header = m_source.header.raw;
        std::span<char> bytes(header);
        // Version 3 has no count of directory sectors.
        PutLe32(bytes, f::kDirectorySectors,
                m_source.header.majorVersion == 3 ? 0 : static_cast<uint32_t>(m_directorySectors));
        PutLe32(bytes, f::kFatSectors, static_cast<uint32_t>(m_fatSectors));
        PutLe32(bytes, f::kFirstDirectorySector, m_firstDirectory);
        PutLe32(bytes, f::kFirstMiniFatSector, m_miniFatSectors > 0 ? m_firstMiniFat : kEndOfChain);
        PutLe32(bytes, f::kMiniFatSectors, static_cast<uint32_t>(m_miniFatSectors));
        PutLe32(bytes, f::kFirstDifatSector, m_difatSectors > 0 ? m_firstDifat : kEndOfChain);
        PutLe32(bytes, f::kDifatSectors, static_cast<uint32_t>(m_difatSectors));
        for (uint32_t i = 0; i < kHeaderDifatEntries; ++i) {
            // The FAT occupies the first sectors, so FAT sector i is sector i.
            PutLe32(bytes, f::kDifat + 4 * i, i < m_fatSectors ? i : kFreeSector);
        }
        out.Put(header);
        out.PadTo(m_sectorSize);
    }

    void EmitFat(Output& out) const {
        for (const Run& run : m_runs) {
            for (uint64_t i = 0; i < run.count; ++i) {
                uint32_t sector = run.first + static_cast<uint32_t>(i);
                out.PutLe32(run.marker != kEndOfChain ? run.marker : i + 1 < run.count ? sector + 1 : kEndOfChain);
            }
        }
        FillTable(out, m_totalSectors, m_fatSectors);
    }

    // Pads a table of used entries to its whole sectors with free ones.
    void FillTable(Output& out, uint64_t used, uint64_t sectors) const {
        for (uint64_t i = used; i < sectors * (m_sectorSize / 4); ++i) {
            out.PutLe32(kFreeSector);
        }
    }

    // The FAT sectors past the header's 109, continued sector to sector.
    void EmitDifat(Output& out) const {
        const uint64_t perDifatSector = m_sectorSize / 4 - 1;
        for (uint64_t k = 0; k < m_difatSectors; ++k) {
            for (uint64_t i = 0; i < perDifatSector; ++i) {
                uint64_t fatSector = kHeaderDifatEntries + k * perDifatSector + i;
                out.PutLe32(fatSector < m_fatSectors ? static_cast<uint32_t>(fatSector) : kFreeSector);
            }
            out.PutLe32(k + 1 < m_difatSectors ? m_firstDifat + static_cast<uint32_t>(k + 1) : kEndOfChain);
        }
    }

    // Every slot as it was, with the new start and size where the slot has one.
    void EmitDirectory(Output& out) const {
        namespace f = slot_field;
        for (uint32_t slot = 0; slot < m_entries.size(); ++slot) {
            std::string bytes(std::string_view(m_source.directory).substr(slot * kEntrySize, kEntrySize));
            if (const auto& place = m_newPlace[slot]) {
                PutLe32(bytes, f::kStart, place->first);
                PutLe64(bytes, f::kSize, place->second);
            }
            out.Put(bytes);
        }
    }

    void EmitMiniFat(Output& out) const {
        uint64_t used = 0;
        for (const Placed& stream : m_mini) {
            uint64_t count = CeilDiv(stream.size, kMiniSectorSize);
            for (uint64_t i = 0; i < count; ++i) {
                out.PutLe32(i + 1 < count ? stream.first + static_cast<uint32_t>(i + 1) : kEndOfChain);
            }
            used += count;
        }
        FillTable(out, used, m_miniFatSectors);
    }

    void EmitStream(Output& out, const Placed& stream) const {
        if (stream.replaced) {
            out.Put(m_bytes);
        } else {
            out.Copy(m_source, m_source.streams[stream.id].extents);
        }
    }

    const SourceFile& m_source;
    const std::vector<Entry>& m_entries;
    std::string_view m_bytes;
    uint32_t m_sectorSize;
    // The start and size each slot gets; none for slots kept as they are.
    std::vector<std::optional<std::pair<uint32_t, uint64_t>>> m_newPlace;
    std::vector<Placed> m_mini;
    std::vector<Placed> m_regular;
    std::vector<Run> m_runs;
    uint64_t m_miniStreamSize = 0;
    uint64_t m_miniStreamSectors = 0;
    uint64_t m_miniFatSectors = 0;
    uint64_t m_directorySectors = 0;
    uint64_t m_fatSectors = 0;
    uint64_t m_difatSectors = 0;
    uint64_t m_totalSectors = 0;
    uint32_t m_firstDifat = kEndOfChain;
    uint32_t m_firstDirectory = kEndOfChain;
    uint32_t m_firstMiniFat = kEndOfChain;
};

}  // namespace

void WriteReplaced(const SourceFile& source, const std::vector<Entry>& entries, uint32_t id, std::string_view bytes,
                   const Sink& sink) {
    Rewrite(source, entries, id, bytes).Emit(sink);
}

}  // namespace host::cfb
