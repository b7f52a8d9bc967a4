/*
 * Reads a compound file's header, allocation tables and directory through a ReadAt callback, and
 * records the extents of every stream slot's bytes in the file. OpenSource fills a SourceFile and
 * hands it to a Reader, whose Read works in a fixed order. It reads the header, gathers the FAT
 * sectors from the header's list and the DIFAT chain, and builds the FAT. It then follows the
 * directory chain into ReadEntries, reads the root's mini stream and the mini FAT, and finally
 * walks each stream's chain. Damage in the structure stops the whole read, while damage in one
 * stream's chain is stored in that stream's StreamPlace.
 */
#include "host/containers/cfb/source_file.h"

#include <algorithm>
#include <span>

#include "host/binary/little_endian.h"
#include "host/containers/cfb/directory.h"
#include "host/files/damage.h"

namespace host::cfb {

namespace {

class Reader {
public:
    // Both references must outlive the Reader; Read writes the header, directory and streams into
    // the source and the parsed slots into entries.
    Reader(SourceFile& source, std::vector<Entry>& entries) : m_source(source), m_entries(entries) {}

    void Read() {
        // At most 512 bytes are read; a shorter file gives a shorter string, which ReadHeader
        // refuses.
        std::string first(static_cast<size_t>(std::min<uint64_t>(m_source.fileSize, kHeaderSize)), '\0');
        ReadBytes(m_source, 0, first.data(), first.size());
        m_source.header = ReadHeader(first);
        m_sectorSize = m_source.header.sectorSize;
        // Sectors the file holds, the last one possibly short; the header takes the first.
        uint64_t held = m_source.fileSize > m_sectorSize ? CeilDiv(m_source.fileSize - m_sectorSize, m_sectorSize) : 0;
        // The cap keeps every sector number below the marker values.
        m_sectors = static_cast<uint32_t>(std::min<uint64_t>(held, uint64_t{kMaxRegularSector} + 1));

        m_fat = Table(SectorsOfTheFat());
        ChainWalker fatWalker(m_fat, m_sectors, "allocation table");
        std::vector<uint32_t> directorySectors = fatWalker.ToEnd(m_source.header.firstDirectorySector, "the directory");
        if (directorySectors.empty()) {
            throw Damage("the file has no directory");
        }
        // Bytes missing from a short last sector read as zeros, so a missing slot comes out with
        // type 0 and is Unused.
        m_source.directory = ReadSectors(directorySectors, '\0');
        // This must run before ReadMiniStream, which takes the mini stream's size from the root
        // entry.
        m_entries = ReadEntries(m_source.directory, m_source.header.majorVersion);

        ReadMiniStream(fatWalker);
        // The walker is built only now, because ReadMiniStream sets m_miniFat and m_miniSectors,
        // which are empty and zero when the file has no mini stream.
        ChainWalker miniWalker(m_miniFat, m_miniSectors, "mini allocation table");
        LocateStreams(fatWalker, miniWalker);
    }

private:
    // The header takes the place of sector -1, so sector 0 begins at 512 in version 3 and at 4096
    // in version 4.
    uint64_t SectorOffset(uint32_t sector) const { return (uint64_t{sector} + 1) * m_sectorSize; }

    // The FAT's sectors, from the header's list and the DIFAT chain that continues it.
    std::vector<uint32_t> SectorsOfTheFat() {
        const Header& header = m_source.header;
        if (header.fatSectors == 0) {
            throw Damage("the file has no allocation table");
        }
        if (header.fatSectors > m_sectors) {
            throw Damage("the allocation table is larger than the file");
        }
        // The header lists the first FAT sectors, up to 109 of them.
        std::vector<uint32_t> fatSectors(
            header.difat.begin(), header.difat.begin() + std::min<size_t>(header.fatSectors, kHeaderDifatEntries));
        fatSectors.reserve(header.fatSectors);
        // The last number of each DIFAT sector links to the next one, so a sector holds 127
        // entries at 512 bytes and 1023 at 4096.
        const uint32_t perDifatSector = m_sectorSize / 4 - 1;
        // For 300 FAT sectors in version 3, the 191 beyond the header need CeilDiv(191, 127) = 2
        // DIFAT sectors.
        uint64_t difatNeeded = header.fatSectors > kHeaderDifatEntries
                                   ? CeilDiv(header.fatSectors - kHeaderDifatEntries, perDifatSector)
                                   : 0;
        if (header.difatSectors < difatNeeded) {
            throw Damage("the list of allocation table sectors is shorter than the table");
        }
        std::vector<bool> seen(m_sectors, false);
        uint32_t next = header.firstDifatSector;
        // Exactly difatNeeded sectors are walked, and where the chain ends after them is never
        // checked; a marker met earlier means the list is too short.
        for (uint64_t i = 0; i < difatNeeded; ++i) {
            if (next > kMaxRegularSector) {
                throw Damage("the list of allocation table sectors is shorter than the table");
            }
            if (next >= m_sectors) {
                throw Damage("the list of allocation table sectors runs past the end of the file");
            }
            if (seen[next]) {
                throw Damage("the list of allocation table sectors loops");
            }
            seen[next] = true;
            // Missing bytes read as 0xFF, so they come out as kFreeSector numbers.
            std::string sector = ReadSectors(std::span<const uint32_t>(&next, 1), '\xFF');
            // The loop stops once header.fatSectors numbers are taken, so the unused entries of
            // the last DIFAT sector are ignored.
            for (uint32_t k = 0; k < perDifatSector && fatSectors.size() < header.fatSectors; ++k) {
                fatSectors.push_back(Le32(sector, 4 * k));
            }
            next = Le32(sector, 4 * perDifatSector);
        }
        // seen is reused, now to catch a FAT sector that is listed twice.
        std::fill(seen.begin(), seen.end(), false);
        for (uint32_t sector : fatSectors) {
            if (sector >= m_sectors) {
                throw Damage("the allocation table runs past the end of the file");
            }
            if (seen[sector]) {
                throw Damage("the allocation table lists one sector twice");
            }
            seen[sector] = true;
        }
        return fatSectors;
    }

    // Whole sectors, in order; the part of a short last sector that the file lacks reads as fill.
    std::string ReadSectors(std::span<const uint32_t> sectors, char fill) {
        std::string bytes(sectors.size() * m_sectorSize, fill);
        size_t i = 0;
        while (i < sectors.size()) {
            // Consecutive sector numbers are read in one call; for 5, 6, 7, 10 this means one read
            // of sectors 5 to 7 and one of sector 10.
            size_t run = 1;
            while (i + run < sectors.size() && sectors[i + run] == sectors[i] + run) {
                ++run;
            }
            uint64_t offset = SectorOffset(sectors[i]);
            // The read stops at the end of the file, and the rest of the run keeps the fill.
            uint64_t length = std::min<uint64_t>(run * m_sectorSize, m_source.fileSize - offset);
            ReadBytes(m_source, offset, bytes.data() + i * m_sectorSize, length);
            i += run;
        }
        return bytes;
    }

    // An allocation table (FAT or mini FAT) from its sectors; entries the file lacks are free.
    std::vector<uint32_t> Table(std::span<const uint32_t> sectors) {
        std::string bytes = ReadSectors(sectors, '\xFF');
        // Each 4-byte entry is one sector's next link, so a 512-byte sector holds 128 entries.
        std::vector<uint32_t> table(bytes.size() / 4);
        for (size_t i = 0; i < table.size(); ++i) {
            table[i] = Le32(bytes, 4 * i);
        }
        return table;
    }

    // The mini stream (the root's chain) and the mini FAT that divides it into mini sectors.
    void ReadMiniStream(ChainWalker& fatWalker) {
        // The root's size is the mini stream's size.
        uint64_t size = m_entries[0].size;
        if (size == 0) {
            return;
        }
        // A 3000-byte mini stream in 512-byte sectors needs 6 sectors.
        uint64_t sectors = CeilDiv(size, m_sectorSize);
        if (sectors > fatWalker.Sectors()) {
            throw Damage("the mini stream is larger than the file");
        }
        // The whole directory is passed, so SlotStart reads slot 0, which is the root's start.
        m_miniStreamSectors = fatWalker.Take(SlotStart(m_source.directory), sectors, "the mini stream");
        // The header's count of mini FAT sectors is not trusted: some writers get it wrong, and
        // the chain says it.
        m_miniFat = Table(fatWalker.ToEnd(m_source.header.firstMiniFatSector, "the mini allocation table"));
        // 3000 bytes give CeilDiv(3000, 64) = 47 mini sectors, capped by the number of mini FAT
        // entries.
        m_miniSectors = static_cast<uint32_t>(std::min<uint64_t>(CeilDiv(size, kMiniSectorSize), m_miniFat.size()));
    }

    // The extents of every stream's bytes. A damaged chain is noted for its stream alone. The
    // sectors all streams may claim together are limited to those of the file, so that streams
    // sharing sectors cannot make the work or memory grow beyond the file's size.
    void LocateStreams(ChainWalker& fatWalker, ChainWalker& miniWalker) {
        // One place per slot; slots that are no streams, or that have size 0, keep empty extents
        // and no damage.
        m_source.streams.resize(m_entries.size());
        uint64_t sectorsLeft = m_sectors;
        uint64_t miniSectorsLeft = m_miniSectors;
        // Streams in the tree run first, so they claim the sector budget before streams outside
        // the tree.
        for (bool inTree : {true, false}) {
            for (uint32_t id = 0; id < m_entries.size(); ++id) {
                const Entry& entry = m_entries[id];
                if (entry.type != EntryType::Stream || entry.inTree != inTree || entry.size == 0) {
                    continue;
                }
                try {
                    // A size of exactly 4096 uses regular sectors.
                    bool mini = entry.size < kMiniStreamCutoff;
                    ChainWalker& walker = mini ? miniWalker : fatWalker;
                    uint64_t& left = mini ? miniSectorsLeft : sectorsLeft;
                    // A 5000-byte stream needs 10 sectors of 512 bytes; a 100-byte stream needs 2
                    // mini sectors.
                    uint64_t count = CeilDiv(entry.size, mini ? kMiniSectorSize : m_sectorSize);
                    if (count > left || count > walker.Sectors()) {
                        throw Damage(mini ? "a stream is larger than the mini stream"
                                          : "a stream is larger than the file");
                    }
                    // The budget is spent before the chain is walked, so it stays spent even when
                    // Take throws.
                    left -= count;
                    uint32_t start =
                        SlotStart(std::string_view(m_source.directory).substr(id * kEntrySize, kEntrySize));
                    std::vector<uint32_t> chain = walker.Take(start, count, "a stream");
                    m_source.streams[id].extents =
                        mini ? MiniExtents(chain, entry.size) : SectorExtents(chain, entry.size);
                } catch (const Damage& damage) {
                    m_source.streams[id].damage = damage.what();
                }
            }
        }
    }

    Extents SectorExtents(const std::vector<uint32_t>& chain, uint64_t size) const {
        Extents extents;
        for (size_t i = 0; i < chain.size(); ++i) {
            // The last extent takes only what remains: 1000 bytes give 512 and then 488.
            AddExtent(extents, SectorOffset(chain[i]), std::min<uint64_t>(m_sectorSize, size - i * m_sectorSize));
        }
        return InsideTheFile(std::move(extents));
    }

    Extents MiniExtents(const std::vector<uint32_t>& chain, uint64_t size) const {
        // There are 8 mini sectors in a 512-byte sector and 64 in a 4096-byte one.
        const uint32_t perSector = m_sectorSize / kMiniSectorSize;
        Extents extents;
        for (size_t i = 0; i < chain.size(); ++i) {
            // With 8 per sector, mini sector 10 lies in the mini stream's sector 1, 128 bytes in.
            uint64_t offset = SectorOffset(m_miniStreamSectors[chain[i] / perSector]) +
                              uint64_t{chain[i] % perSector} * kMiniSectorSize;
            AddExtent(extents, offset, std::min<uint64_t>(kMiniSectorSize, size - i * kMiniSectorSize));
        }
        return InsideTheFile(std::move(extents));
    }

    // Only a short last sector of the file can leave a stream's bytes outside it.
    Extents InsideTheFile(Extents extents) const {
        for (const Extent& extent : extents) {
            // Each extent must end at or before fileSize.
            if (extent.offset + extent.length > m_source.fileSize) {
                throw Damage("a stream runs past the end of the file");
            }
        }
        return extents;
    }

    SourceFile& m_source;
    std::vector<Entry>& m_entries;
    uint32_t m_sectorSize = 512;
    uint32_t m_sectors = 0;
    std::vector<uint32_t> m_fat;
    std::vector<uint32_t> m_miniStreamSectors;
    std::vector<uint32_t> m_miniFat;
    uint32_t m_miniSectors = 0;
};

}  // namespace

void ReadBytes(const SourceFile& source, uint64_t offset, char* buffer, uint64_t length) {
    // A zero length makes no call; a false return from read becomes Damage.
    if (length > 0 && !source.read(offset, buffer, static_cast<size_t>(length))) {
        throw Damage("the file is shorter than it was");
    }
}

std::unique_ptr<SourceFile> OpenSource(ReadAt read, uint64_t fileSize, std::vector<Entry>& entries) {
    auto source = std::make_unique<SourceFile>();
    source->read = std::move(read);
    source->fileSize = fileSize;
    // Damage from Read propagates, and the unique_ptr frees the partly filled source.
    Reader(*source, entries).Read();
    return source;
}

}  // namespace host::cfb
