#include "host/xls/stream_edits.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "host/binary/little_endian.h"
#include "host/files/side_by_side.h"

namespace host::xls {

void StreamEdits::Replace(uint32_t begin, uint32_t end, std::string_view bytes) {
    size_t from = m_bytes.size();
    m_bytes.append(bytes);
    Given(begin, end, from);
}

void StreamEdits::Given(uint32_t begin, uint32_t end, size_t from) {
    if (m_bytes.size() > std::numeric_limits<uint32_t>::max()) {
        throw BiffDamage("the workbook stream would grow past 4 GB");
    }
    m_edits.push_back({begin, end, static_cast<uint32_t>(from), static_cast<uint32_t>(m_bytes.size() - from), 0});
}

void StreamEdits::Replace(uint32_t begin, uint32_t end, const EditSource& source, uint32_t item, uint32_t length) {
    if (m_sources.back() != &source) {
        if (m_sources.size() > 0xFFFF) {
            throw BiffDamage("too many sheets changed at once");
        }
        m_sources.push_back(&source);
    }
    m_edits.push_back({begin, end, item, length, static_cast<uint16_t>(m_sources.size() - 1)});
}

uint64_t StreamEdits::Moved(uint32_t at, bool asEnd) const {
    // The edits ending at or before at, sorted by end as they are by begin (they do not overlap);
    // insertions at the position itself come last among them.
    auto after = std::upper_bound(m_edits.begin(), m_edits.end(), at,
                                  [](uint32_t position, const StreamEdit& edit) { return position < edit.end; });
    size_t count = static_cast<size_t>(after - m_edits.begin());
    while (asEnd && count > 0 && m_edits[count - 1].begin == at && m_edits[count - 1].end == at) {
        --count;
    }
    return static_cast<uint64_t>(static_cast<int64_t>(at) + m_shiftBefore[count]);
}

std::string StreamEdits::Apply(std::string_view stream, Biff biff, size_t pieces) {
    auto before = [](const StreamEdit& a, const StreamEdit& b) {
        return a.begin != b.begin ? a.begin < b.begin : a.end < b.end;
    };
    if (!std::is_sorted(m_edits.begin(), m_edits.end(), before)) {  // cells are made in file order
        std::stable_sort(m_edits.begin(), m_edits.end(), before);
    }
    m_shiftBefore.clear();
    m_shiftBefore.reserve(m_edits.size() + 1);
    m_shiftBefore.push_back(0);
    int64_t shift = 0;
    uint32_t reached = 0;
    for (const StreamEdit& edit : m_edits) {
        if (edit.begin < reached || edit.end > stream.size() || edit.end < edit.begin) {
            throw BiffDamage("two sheets share records of the workbook stream");
        }
        reached = edit.end;
        shift += static_cast<int64_t>(edit.length) - static_cast<int64_t>(edit.end - edit.begin);
        if (shift > std::numeric_limits<int32_t>::max() || shift < std::numeric_limits<int32_t>::min()) {
            throw BiffDamage("the workbook stream would change in size by more than 2 GB");
        }
        m_shiftBefore.push_back(static_cast<int32_t>(shift));
    }
    if (static_cast<int64_t>(stream.size()) + shift > std::numeric_limits<uint32_t>::max()) {
        throw BiffDamage("the workbook stream would grow past 4 GB");
    }
    // Sized once; every byte is then written where it goes, the stretches side by side.
    std::string out(static_cast<size_t>(static_cast<int64_t>(stream.size()) + shift), '\0');
    pieces = std::clamp<size_t>(pieces, 1, std::max<size_t>(m_edits.size(), 1));
    // Each stretch holds the records of its stretch of the old stream, whose position fields it
    // puts right once it is built: no two pieces write the same bytes.
    SideBySide(pieces, [&](size_t piece) {
        size_t first = m_edits.size() * piece / pieces;
        size_t last = m_edits.size() * (piece + 1) / pieces;
        BuildStretch(stream, first, last, out.data());
        uint32_t from = first > 0 ? m_edits[first - 1].end : 0;
        uint32_t to = last < m_edits.size() ? m_edits[last - 1].end : static_cast<uint32_t>(stream.size());
        FixOffsets(stream, biff, from, to, out);
    });
    return out;
}

void StreamEdits::BuildStretch(std::string_view stream, size_t first, size_t last, char* out) const {
    uint32_t copied = first > 0 ? m_edits[first - 1].end : 0;
    for (size_t i = first; i < last; ++i) {
        const StreamEdit& edit = m_edits[i];
        char* at = out + (static_cast<int64_t>(edit.begin) + m_shiftBefore[i]);
        std::memcpy(at - (edit.begin - copied), stream.data() + copied, edit.begin - copied);
        if (!edit.source) {
            std::memcpy(at, m_bytes.data() + edit.item, edit.length);
        }
        copied = edit.end;
    }
    if (last == m_edits.size()) {
        std::memcpy(out + (static_cast<int64_t>(copied) + m_shiftBefore[last]), stream.data() + copied,
                    stream.size() - copied);
    }
    // Each source writes its own items of the stretch at once.
    for (size_t source = 1; source < m_sources.size(); ++source) {
        m_sources[source]->Write(
            PlacedItems(m_edits.data(), m_shiftBefore.data(), first, last, static_cast<uint16_t>(source), out));
    }
}

// Walks the old stream's records from from to to (both at records) and rewrites, at their new places, the fields that
// hold positions in the stream.
void StreamEdits::FixOffsets(std::string_view stream, Biff biff, uint32_t from, uint32_t to, std::string& out) const {
    auto put32 = [&](const Record& record, size_t field, uint64_t value) {
        if (value > std::numeric_limits<uint32_t>::max()) {
            throw BiffDamage("a stream position no longer fits its field");
        }
        PutLe(out, Moved(record.offset) + 4 + field, value, 4);
    };
    RecordWalk walk(stream, from);
    std::optional<Record> record;
    while (walk.Position() < to) {
        try {
            record = walk.Next();
        } catch (const BiffDamage&) {
            break;  // bytes after the last substream that are no records: copied as they are
        }
        if (!record) {
            break;
        }
        switch (record->type) {
            case rt::kBoundSheet:
                put32(*record, 0, Moved(Le32(record->body, 0)));
                break;
            case rt::kIndex: {
                size_t header = biff == Biff::V8 ? 16 : 12;
                if (record->body.size() < header) {
                    break;
                }
                put32(*record, header - 4, Moved(Le32(record->body, header - 4)));
                for (size_t field = header; field + 4 <= record->body.size(); field += 4) {
                    put32(*record, field, Moved(Le32(record->body, field)));
                }
                break;
            }
            case rt::kDbCell: {
                if (record->body.size() < 4) {
                    break;
                }
                uint32_t back = Le32(record->body, 0);
                if (back == 0 || back > record->offset) {
                    break;
                }
                uint32_t firstRow = record->offset - back;
                put32(*record, 0, Moved(record->offset) - Moved(firstRow));
                if (firstRow + 4 > stream.size()) {
                    break;
                }
                // The cell offsets run from the end of the first ROW record, then from cell to cell.
                uint64_t position = firstRow + 4 + uint64_t{Le16(stream, firstRow + 2)};
                uint64_t movedPosition =
                    Moved(static_cast<uint32_t>(std::min<uint64_t>(position, stream.size())), true);
                for (size_t field = 4; field + 2 <= record->body.size(); field += 2) {
                    uint64_t next = position + Le16(record->body, field);
                    if (next > stream.size()) {
                        break;
                    }
                    uint64_t movedNext = Moved(static_cast<uint32_t>(next));
                    uint64_t distance = movedNext - movedPosition;
                    PutLe(out, Moved(record->offset) + 4 + field, std::min<uint64_t>(distance, 0xFFFF), 2);
                    position = next;
                    movedPosition = movedNext;
                }
                break;
            }
            default:
                break;
        }
    }
}

}  // namespace host::xls
