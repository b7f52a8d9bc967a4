// Writing a worksheet part back: the old records with only the changed cells' records replaced by
// real-number records (and new cells inserted into their rows).
#include <algorithm>
#include <cstring>
#include <span>
#include <stdexcept>

#include "host/files/side_by_side.h"
#include "host/xlsb/record_types.h"
#include "host/xlsb/records.h"
#include "host/xlsb/sheet_part.h"

namespace host::xlsb {

namespace {

constexpr uint32_t kColumnsPerSpan = 1024;  // a row header lists its cells' columns by blocks of this many
constexpr size_t kRowHeaderFixed = 13;      // row, format, height and three bytes of flags

}  // namespace

void SheetPart::WriteRealRecord(char* at, uint32_t index) const {
    const CellEntry& entry = m_cells[index];
    uint8_t cellFlags = 0;  // the phonetic-guide flag of the cell, kept
    if (!(entry.flags & kAdded)) {
        cellFlags = static_cast<uint8_t>(Payload(entry)[ValueOffset(entry) - 1]);
    }
    // Type and size each fit the one byte of a short header.
    static_assert(rt::kCellReal < 0x80 && kRealRecordSize - 2 < 0x80);
    std::span<char> record(at, kRealRecordSize);
    record[0] = static_cast<char>(rt::kCellReal);
    record[1] = static_cast<char>(kRealRecordSize - 2);
    PutLe32(record, 2, entry.column - 1u);
    PutLe(record, 6, entry.style, 3);
    record[9] = static_cast<char>(cellFlags);
    PutLe64(record, 10, DoubleBits(m_numbers[index]));
}

void SheetPart::AppendRealRecord(std::string& out, uint32_t index) const {
    size_t at = out.size();
    out.resize(at + kRealRecordSize);
    WriteRealRecord(out.data() + at, index);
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
    return std::move(Serialize({}).front());
}

std::vector<std::string> SheetPart::Serialize(const std::vector<double>& cuts) const {
    std::vector<Splice> rare = Insertions();
    // Pieces start at cells as read, where no change straddles the cut; a part with new cells
    // (which only a direct change of an empty cell makes) is written in one.
    std::vector<Piece> pieces(1, Piece{0, 0, 0, 0, 0, 0});
    for (double fraction : m_added ? std::vector<double>() : cuts) {
        auto target = static_cast<uint64_t>(fraction * static_cast<double>(m_bytes.size()));
        auto cell = std::partition_point(m_cells.begin(), m_cells.end(),
                                         [target](const CellEntry& entry) { return entry.begin < target; });
        if (cell == m_cells.end() || cell->begin <= pieces.back().begin) {
            break;
        }
        uint64_t cut = cell->begin;
        if (std::any_of(rare.begin(), rare.end(), [cut](const Splice& s) { return s.begin < cut && s.end > cut; })) {
            break;
        }
        pieces.back().end = cut;
        pieces.back().endCell = static_cast<uint32_t>(cell - m_cells.begin());
        pieces.push_back({cut, 0, pieces.back().endCell, 0, 0, 0});
    }
    pieces.back().end = m_bytes.size();
    pieces.back().endCell = static_cast<uint32_t>(m_cells.size());
    auto before = [&](uint64_t at) {
        return static_cast<size_t>(
            std::partition_point(rare.begin(), rare.end(), [at](const Splice& s) { return s.begin < at; }) -
            rare.begin());
    };
    for (Piece& piece : pieces) {
        piece.firstRare = before(piece.begin);
        piece.endRare = &piece == &pieces.back() ? rare.size() : before(piece.end);
    }
    std::vector<std::string> out(pieces.size());
    SideBySide(pieces.size(), [&](size_t index) { out[index] = SerializePiece(pieces[index], rare); });
    return out;
}

std::string SheetPart::SerializePiece(const Piece& piece, const std::vector<Splice>& rare) const {
    // Sized up front: a copy that grows by doubling would need three times the part at its peak.
    uint64_t size = piece.end - piece.begin;
    for (size_t i = piece.firstRare; i < piece.endRare; ++i) {
        size += rare[i].text.size() - (rare[i].end - rare[i].begin);
    }
    for (uint32_t index = piece.firstCell; index < piece.endCell; ++index) {
        const CellEntry& entry = m_cells[index];
        if ((entry.flags & kChanged) && !(entry.flags & kAdded)) {
            size += kRealRecordSize - uint64_t{entry.end - entry.begin};
        }
    }
    // Sized once: the old bytes, the rare insertions and the changed records are each written
    // where they go.
    std::string out(size, '\0');
    char* write = out.data();
    uint64_t position = piece.begin;
    auto copy = [&](uint64_t upTo) {
        std::memcpy(write, m_bytes.data() + position, upTo - position);
        write += upTo - position;
        position = upTo;
    };
    size_t next = piece.firstRare;
    auto flushRare = [&](uint64_t upTo) {
        while (next < piece.endRare && rare[next].begin <= upTo) {
            copy(rare[next].begin);
            std::memcpy(write, rare[next].text.data(), rare[next].text.size());
            write += rare[next].text.size();
            position = std::max(position, rare[next].end);
            ++next;
        }
    };
    for (uint32_t index = piece.firstCell; index < piece.endCell; ++index) {
        const CellEntry& entry = m_cells[index];
        if (!(entry.flags & kChanged) || (entry.flags & kAdded)) {
            continue;
        }
        flushRare(entry.begin);
        copy(entry.begin);
        WriteRealRecord(write, index);
        write += kRealRecordSize;
        position = entry.end;
    }
    flushRare(UINT64_MAX);
    copy(piece.end);
    if (write != out.data() + out.size()) {
        throw std::logic_error("a sheet part was written to another size than it was given");
    }
    return out;
}

}  // namespace host::xlsb
