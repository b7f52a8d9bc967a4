// Writing a worksheet part back: the old records with only the changed cells' records replaced by
// real-number records (and new cells inserted into their rows).
#include <algorithm>

#include "host/xlsb/record_types.h"
#include "host/xlsb/records.h"
#include "host/xlsb/sheet_part.h"

namespace host::xlsb {

namespace {

constexpr uint32_t kColumnsPerSpan = 1024;  // a row header lists its cells' columns by blocks of this many
constexpr size_t kRowHeaderFixed = 13;      // row, format, height and three bytes of flags

}  // namespace

void SheetPart::AppendRealRecord(std::string& out, uint32_t index) const {
    const CellEntry& entry = m_cells[index];
    uint8_t cellFlags = 0;  // the phonetic-guide flag of the cell, kept
    if (!(entry.flags & kAdded)) {
        cellFlags = static_cast<uint8_t>(Payload(entry)[ValueOffset(entry) - 1]);
    }
    AppendRecordHeader(out, rt::kCellReal, kRealRecordSize - 2);
    AppendU32(out, entry.column - 1u);
    AppendU16(out, static_cast<uint16_t>(entry.style & 0xFFFF));
    out += static_cast<char>((entry.style >> 16) & 0xFF);
    out += static_cast<char>(cellFlags);
    AppendF64(out, m_numbers[index]);
}

std::string SheetPart::RowHeader(const RowEntry* existing, uint32_t row, const std::vector<uint32_t>& cells) const {
    std::string payload;
    if (existing) {
        Record record;
        RecordCursor cursor(std::string_view(m_bytes).substr(existing->headerBegin));
        cursor.Next(record);
        std::string_view old = cursor.Payload(record);
        payload = std::string(old.substr(0, std::min(old.size(), kRowHeaderFixed)));
        payload.resize(kRowHeaderFixed, '\0');
    } else {
        AppendU32(payload, row - 1);
        AppendU32(payload, 0);
        AppendU16(payload, m_defaultRowHeight);
        payload.append(3, '\0');
    }
    // The spans of columns that hold cells, one for each block of 1024 columns with any.
    std::vector<std::pair<uint32_t, uint32_t>> spans;
    for (uint32_t index : cells) {
        uint32_t column = m_cells[index].column - 1u;
        if (!spans.empty() && spans.back().first / kColumnsPerSpan == column / kColumnsPerSpan) {
            spans.back().second = column;
        } else {
            spans.emplace_back(column, column);
        }
    }
    AppendU32(payload, static_cast<uint32_t>(spans.size()));
    for (const auto& [first, last] : spans) {
        AppendU32(payload, first);
        AppendU32(payload, last);
    }
    std::string record;
    AppendRecordHeader(record, rt::kRowHdr, static_cast<uint32_t>(payload.size()));
    return record + payload;
}

std::vector<Splice> SheetPart::Insertions() const {
    std::vector<Splice> splices;
    if (!m_added) {
        return splices;
    }
    for (size_t i = 0; i < m_cells.size();) {
        uint32_t row = m_cells[i].row;
        size_t j = i;
        bool added = false;
        std::vector<uint32_t> cells;
        for (; j < m_cells.size() && m_cells[j].row == row; ++j) {
            added = added || (m_cells[j].flags & kAdded);
            cells.push_back(static_cast<uint32_t>(j));
        }
        if (added) {
            const RowEntry* existing = RowOf(row);
            if (existing) {
                // Each new cell goes before the next cell of the row as read, else after the row's last.
                uint32_t at = existing->headerEnd;
                std::vector<std::pair<uint32_t, uint32_t>> places;  // (where, cell)
                for (uint32_t index : cells) {
                    if (!(m_cells[index].flags & kAdded)) {
                        at = m_cells[index].end;
                        continue;
                    }
                    uint32_t where = at;
                    for (uint32_t later : cells) {
                        if (later > index && !(m_cells[later].flags & kAdded)) {
                            where = m_cells[later].begin;
                            break;
                        }
                    }
                    places.emplace_back(where, index);
                }
                splices.push_back({existing->headerBegin, existing->headerEnd, RowHeader(existing, row, cells)});
                for (const auto& [where, index] : places) {
                    std::string record;
                    AppendRealRecord(record, index);
                    splices.push_back({where, where, std::move(record)});
                }
            } else {
                auto next = std::partition_point(m_rows.begin(), m_rows.end(),
                                                 [row](const RowEntry& entry) { return entry.row < row; });
                uint32_t at = next == m_rows.end() ? m_sheetDataEnd : next->insertAt;
                std::string text = RowHeader(nullptr, row, cells);
                for (uint32_t index : cells) {
                    AppendRealRecord(text, index);
                }
                splices.push_back({at, at, std::move(text)});
            }
        }
        i = j;
    }
    std::stable_sort(splices.begin(), splices.end(),
                     [](const Splice& a, const Splice& b) { return a.begin < b.begin; });
    return splices;
}

std::string SheetPart::Serialize() const {
    std::vector<Splice> rare = Insertions();
    uint64_t size = m_bytes.size();
    for (const Splice& splice : rare) {
        size += splice.text.size() - (splice.end - splice.begin);
    }
    for (const CellEntry& entry : m_cells) {
        if ((entry.flags & kChanged) && !(entry.flags & kAdded)) {
            size += kRealRecordSize - uint64_t{entry.end - entry.begin};
        }
    }
    std::string out;
    out.reserve(size);
    uint64_t position = 0;
    size_t next = 0;
    auto flushRare = [&](uint64_t upTo) {
        while (next < rare.size() && rare[next].begin <= upTo) {
            out.append(m_bytes, position, rare[next].begin - position);
            out += rare[next].text;
            position = std::max(position, rare[next].end);
            ++next;
        }
    };
    for (uint32_t index = 0; index < m_cells.size(); ++index) {
        const CellEntry& entry = m_cells[index];
        if (!(entry.flags & kChanged) || (entry.flags & kAdded)) {
            continue;
        }
        flushRare(entry.begin);
        out.append(m_bytes, position, entry.begin - position);
        AppendRealRecord(out, index);
        position = entry.end;
    }
    flushRare(UINT64_MAX);
    out.append(m_bytes, position, std::string::npos);
    return out;
}

}  // namespace host::xlsb
