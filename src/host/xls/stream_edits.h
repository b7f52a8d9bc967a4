// Changes to a workbook stream as a list of spliced byte ranges: a range of records replaced by
// new bytes, or new bytes inserted at a position. Apply() builds the new stream and puts right
// every position the changes move: BOUNDSHEET's substream offsets, INDEX's DBCELL and
// DEFCOLWIDTH offsets, DBCELL's row and cell offsets.
//
// New bytes are given, or written by a source straight into the new stream once it is sized: a
// save of a million converted cells keeps a few words for each, and makes no record twice.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/xls/records.h"

namespace host::xls {

// Edits at one place keep the order they were made in.
struct StreamEdit {
    uint32_t begin;  // old range [begin, end); begin == end inserts
    uint32_t end;
    uint32_t item;    // the source's item, or where the given bytes start in the given bytes
    uint32_t length;  // of the new bytes
    uint16_t source;  // 0: given bytes
};

// A source's items in a stretch of the new stream, each with where its bytes go.
class PlacedItems {
public:
    PlacedItems(const StreamEdit* edits, const int32_t* shiftBefore, size_t first, size_t last, uint16_t source,
                char* out)
        : m_edits(edits), m_shiftBefore(shiftBefore), m_first(first), m_last(last), m_source(source), m_out(out) {}

    // write(item, at) for each item, at pointing to its length's worth of bytes.
    template <typename Write>
    void ForEach(const Write& write) const {
        for (size_t i = m_first; i < m_last; ++i) {
            const StreamEdit& edit = m_edits[i];
            if (edit.source == m_source) {
                write(edit.item, m_out + (static_cast<int64_t>(edit.begin) + m_shiftBefore[i]));
            }
        }
    }

private:
    const StreamEdit* m_edits;
    const int32_t* m_shiftBefore;
    size_t m_first;
    size_t m_last;
    uint16_t m_source;
    char* m_out;
};

// What writes the new bytes of its edits when the stream is built: once for each stretch of the
// stream, perhaps on another thread than other stretches. Each item gets exactly the length it
// was given with.
class EditSource {
public:
    virtual ~EditSource() = default;
    virtual void Write(const PlacedItems& items) const = 0;
};

class StreamEdits {
public:
    // Room for this many edits, so that a large save grows nothing.
    void Reserve(size_t edits) { m_edits.reserve(edits); }
    void Replace(uint32_t begin, uint32_t end, std::string_view bytes);
    // The same with the bytes that make(out) appends to out.
    template <typename Make>
    void ReplaceMade(uint32_t begin, uint32_t end, const Make& make) {
        size_t from = m_bytes.size();
        make(m_bytes);
        Given(begin, end, from);
    }
    // The same with length bytes that source writes for item; source must outlive Apply().
    void Replace(uint32_t begin, uint32_t end, const EditSource& source, uint32_t item, uint32_t length);
    bool Empty() const { return m_edits.empty(); }

    // The stream with every edit made; edits must not overlap. Throws BiffDamage where a moved
    // position no longer fits its field. pieces: how many stretches of the stream are built side
    // by side.
    std::string Apply(std::string_view stream, Biff biff, size_t pieces = 1);

private:
    void Given(uint32_t begin, uint32_t end, size_t from);
    // Where old position at lies in the new stream: as the start of what is there (an insertion
    // at the position goes before it, a replaced range starts where its new bytes start), or as
    // the end of what comes before (an insertion at the position goes after it).
    uint64_t Moved(uint32_t at, bool asEnd = false) const;
    // The edits [first, last) with the old bytes before each, and the old bytes after the last
    // when it is the last edit of all.
    void BuildStretch(std::string_view stream, size_t first, size_t last, char* out) const;
    void FixOffsets(std::string_view stream, Biff biff, uint32_t from, uint32_t to, std::string& out) const;

    std::vector<StreamEdit> m_edits;
    std::string m_bytes;  // given bytes
    std::vector<const EditSource*> m_sources{nullptr};
    std::vector<int32_t> m_shiftBefore;  // per sorted edit: the total size change of the edits before it
};

}  // namespace host::xls
