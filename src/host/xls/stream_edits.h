// Changes to a workbook stream as a list of spliced byte ranges: a range of records replaced by
// new bytes, or new bytes inserted at a position. Apply() builds the new stream and puts right
// every position the changes move: BOUNDSHEET's substream offsets, INDEX's DBCELL and
// DEFCOLWIDTH offsets, DBCELL's row and cell offsets.
//
// New bytes are given, or made by a source only when the stream is built: a save of a million
// converted cells keeps 16 bytes for each, not its record.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/xls/records.h"

namespace host::xls {

// What makes the new bytes of edits when the stream is built: an item's length, then its bytes.
class EditSource {
public:
    virtual ~EditSource() = default;
    virtual uint32_t Length(uint32_t item) const = 0;
    virtual void Append(uint32_t item, std::string& out) const = 0;
};

class StreamEdits {
public:
    // Room for this many edits, so that a large save grows nothing.
    void Reserve(size_t edits) { m_edits.reserve(edits); }
    void Replace(uint32_t begin, uint32_t end, std::string_view bytes);
    // The same with bytes that source makes of item; source must outlive Apply().
    void Replace(uint32_t begin, uint32_t end, const EditSource& source, uint32_t item);
    bool Empty() const { return m_edits.empty(); }

    // The stream with every edit made; edits must not overlap. Throws BiffDamage where a moved
    // position no longer fits its field.
    std::string Apply(std::string_view stream, Biff biff);

private:
    // Edits at one place keep the order they were made in.
    struct Edit {
        uint32_t begin;  // old range [begin, end); begin == end inserts
        uint32_t end;
        uint32_t item;    // the source's item, or where the given bytes start in m_bytes
        uint16_t source;  // in m_sources; 0: the given bytes
    };
    uint32_t Length(const Edit& edit) const;

    // Where old position at lies in the new stream: as the start of what is there (an insertion
    // at the position goes before it, a replaced range starts where its new bytes start), or as
    // the end of what comes before (an insertion at the position goes after it).
    uint64_t Moved(uint32_t at, bool asEnd = false) const;
    void FixOffsets(std::string_view stream, Biff biff, std::string& out) const;

    std::vector<Edit> m_edits;
    std::string m_bytes;  // given bytes, each after its length (4 bytes)
    std::vector<const EditSource*> m_sources{nullptr};
    std::vector<int32_t> m_shiftAfter;  // per sorted edit: the total size change through it
};

}  // namespace host::xls
