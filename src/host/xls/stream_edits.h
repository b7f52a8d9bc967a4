// Changes to a workbook stream as a list of spliced byte ranges: a range of records replaced by
// new bytes, or new bytes inserted at a position. ApplyEdits() builds the new stream and puts
// right every position the changes move: BOUNDSHEET's substream offsets, INDEX's DBCELL and
// DEFCOLWIDTH offsets, DBCELL's row and cell offsets.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/xls/records.h"

namespace host::xls {

class StreamEdits {
public:
    struct Edit {
        uint32_t begin;  // old range [begin, end); begin == end inserts
        uint32_t end;
        uint32_t order;  // edits at one place keep the order they were made in
        size_t bytesAt;  // their new bytes in Bytes()
        uint32_t length;
    };

    void Replace(uint32_t begin, uint32_t end, std::string_view bytes);
    void Insert(uint32_t at, std::string_view bytes) { Replace(at, at, bytes); }
    bool Empty() const { return m_edits.empty(); }

    // The stream with every edit made; edits must not overlap. Throws BiffDamage where a moved
    // position no longer fits its field.
    std::string Apply(std::string_view stream, Biff biff);

private:
    // Where old position at lies in the new stream: as the start of what is there (an insertion
    // at the position goes before it, a replaced range starts where its new bytes start), or as
    // the end of what comes before (an insertion at the position goes after it).
    uint64_t Moved(uint32_t at, bool asEnd = false) const;
    void FixOffsets(std::string_view stream, Biff biff, std::string& out) const;

    std::vector<Edit> m_edits;
    std::string m_bytes;
    std::vector<int64_t> m_shiftAfter;  // per sorted edit: the total size change through it
};

}  // namespace host::xls
