// Writing a worksheet part back: the old XML with only the changed cells' markup replaced (and new
// cells inserted into their rows), in one piece or in pieces made side by side.
#include "host/xlsx/worksheet_part.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "host/containers/zip/splice.h"
#include "host/files/side_by_side.h"
#include "host/text/number_text.h"
#include "host/xlsx/worksheet_cell_flags.h"

namespace host::xlsx {

namespace {

// Collects a number cell's markup in a buffer on the stack, which one append then copies: most
// of the time goes to the many short pieces of the markup.
class CellBuffer {
public:
    static constexpr size_t kRoom = 256;

    void Add(std::string_view text) {
        std::memcpy(m_end, text.data(), text.size());
        m_end += text.size();
    }
    void Add(char c) { *m_end++ = c; }
    template <typename Number>
    void AddInteger(Number value) {
        m_end = std::to_chars(m_end, m_buffer + kRoom, value).ptr;
    }
    void AddShortest(double value) { m_end = ShortestText(value, m_end); }
    std::string_view Text() const { return {m_buffer, static_cast<size_t>(m_end - m_buffer)}; }

private:
    char m_buffer[kRoom];
    char* m_end = m_buffer;
};

// The same pieces appended to a string, for cells too long for the buffer.
class CellString {
public:
    explicit CellString(std::string& out) : m_out(out) {}
    void Add(std::string_view text) { m_out += text; }
    void Add(char c) { m_out += c; }
    template <typename Number>
    void AddInteger(Number value) {
        char digits[16];
        m_out.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
    }
    void AddShortest(double value) {
        char digits[kLongestShortestText];
        m_out.append(digits, ShortestText(value, digits));
    }

private:
    std::string& m_out;
};

template <typename Sink>
void WriteNumberCell(Sink& out, const CellEntry& entry, bool hasR, bool hasS, std::string_view prefix,
                     std::string_view extras) {
    auto name = [&](std::string_view local) {
        if (!prefix.empty()) {
            out.Add(prefix);
            out.Add(':');
        }
        out.Add(local);
    };
    out.Add('<');
    name("c");
    if (hasR) {
        char letters[3];
        int count = 0;
        for (uint32_t column = entry.column; column > 0 && count < 3; column = (column - 1) / 26) {
            letters[count++] = static_cast<char>('A' + (column - 1) % 26);
        }
        out.Add(" r=\"");
        while (count > 0) {
            out.Add(letters[--count]);
        }
        out.AddInteger(entry.row);
        out.Add('"');
    }
    if (hasS) {
        out.Add(" s=\"");
        out.AddInteger(entry.style);
        out.Add('"');
    }
    out.Add(extras);
    out.Add('>');
    out.Add('<');
    name("v");
    out.Add('>');
    out.AddShortest(entry.number);
    out.Add("</");
    name("v");
    out.Add("></");
    name("c");
    out.Add('>');
}

}  // namespace

void WorksheetPart::AppendNumberCell(std::string& out, uint32_t index) const {
    const CellEntry& entry = m_cells[index];
    std::string_view prefix = CellPrefix(index);
    std::string_view extras = (entry.flags & kExtras) ? std::string_view(m_extras.at(index).attributes) : "";
    bool hasR = (entry.flags & kHasR) != 0;
    bool hasS = (entry.flags & kHasS) != 0;
    if (NumberCellBound(index) <= CellBuffer::kRoom) {
        CellBuffer buffer;
        WriteNumberCell(buffer, entry, hasR, hasS, prefix, extras);
        out += buffer.Text();
    } else {
        CellString sink(out);
        WriteNumberCell(sink, entry, hasR, hasS, prefix, extras);
    }
}

size_t WorksheetPart::NumberCellBound(uint32_t index) const {
    constexpr size_t kLongestNumber = kLongestShortestText;
    const CellEntry& entry = m_cells[index];
    size_t prefix = CellPrefix(index).size();
    prefix += prefix > 0 ? 1 : 0;
    size_t length = 4 * prefix + 2 + 1 + 3 + 4 + 4 + kLongestNumber;  // <c > <v> </v> </c>
    auto digits = [](uint32_t value) {
        size_t count = 1;
        while (value >= 10) {
            value /= 10;
            ++count;
        }
        return count;
    };
    if (entry.flags & kHasR) {
        length += 5 + (entry.column > 702 ? 3 : entry.column > 26 ? 2 : 1) + digits(entry.row);
    }
    if (entry.flags & kHasS) {
        length += 5 + digits(entry.style);
    }
    if (entry.flags & kExtras) {
        length += m_extras.at(index).attributes.size();
    }
    return length;
}

void WorksheetPart::AppendInsertions(std::vector<Splice>& splices) const {
    std::vector<uint32_t> added;
    for (uint32_t index = m_parsedCells; index < m_cells.size(); ++index) {
        added.push_back(index);
    }
    if (added.empty()) {
        return;
    }
    std::sort(added.begin(), added.end(), [this](uint32_t a, uint32_t b) {
        return m_cells[a].row != m_cells[b].row ? m_cells[a].row < m_cells[b].row
                                                : m_cells[a].column < m_cells[b].column;
    });
    std::string rowName = Qualified(m_prefix, "row");
    std::string newRowsForEmptySheetData;
    for (size_t i = 0; i < added.size();) {
        uint32_t row = m_cells[added[i]].row;
        size_t j = i;
        while (j < added.size() && m_cells[added[j]].row == row) {
            ++j;
        }
        const RowEntry* existing = nullptr;
        for (const RowEntry& candidate : m_rows) {
            if (candidate.row == row) {
                existing = &candidate;
                break;
            }
        }
        std::string cells;
        for (size_t k = i; k < j; ++k) {
            if (existing && !existing->selfClosed) {
                // Each cell goes before the first cell of the row that lies to its right.
                uint64_t at = existing->endTagBegin;
                for (uint32_t c = existing->firstCell; c < existing->firstCell + existing->cellCount; ++c) {
                    if (m_cells[c].column > m_cells[added[k]].column) {
                        at = m_cells[c].start;
                        break;
                    }
                }
                std::string cell;
                AppendNumberCell(cell, added[k]);
                splices.push_back({at, at, std::move(cell)});
            } else {
                AppendNumberCell(cells, added[k]);
            }
        }
        if (existing && existing->selfClosed) {
            std::string tag = m_xml.substr(existing->begin, existing->startTagEnd - existing->begin - 2);
            splices.push_back({existing->begin, existing->startTagEnd, tag + ">" + cells + "</" + rowName + ">"});
        } else if (!existing) {
            std::string element = "<" + rowName + " r=\"" + std::to_string(row) + "\">" + cells + "</" + rowName + ">";
            if (m_sheetDataEmpty) {
                newRowsForEmptySheetData += element;
            } else {
                uint64_t at = m_sheetDataEndTagBegin;
                for (const RowEntry& candidate : m_rows) {
                    if (candidate.row > row) {
                        at = candidate.begin;
                        break;
                    }
                }
                splices.push_back({at, at, std::move(element)});
            }
        }
        i = j;
    }
    if (!newRowsForEmptySheetData.empty()) {
        std::string tag = m_xml.substr(m_sheetDataBegin, m_sheetDataStartTagEnd - m_sheetDataBegin - 2);
        splices.push_back({m_sheetDataBegin, m_sheetDataStartTagEnd,
                           tag + ">" + newRowsForEmptySheetData + "</" + Qualified(m_prefix, "sheetData") + ">"});
    }
}

std::string WorksheetPart::Serialize() const {
    return std::move(Serialize({}).front());
}

std::vector<std::string> WorksheetPart::Serialize(const std::vector<double>& cuts) const {
    std::vector<Splice> rare;
    AppendInsertions(rare);
    std::stable_sort(rare.begin(), rare.end(), [](const Splice& a, const Splice& b) { return a.begin < b.begin; });
    // Pieces start at cells, where no change straddles the cut.
    std::vector<PartPiece> pieces(1);
    for (double fraction : cuts) {
        auto target = static_cast<uint64_t>(fraction * static_cast<double>(m_xml.size()));
        auto cell = std::partition_point(m_cells.begin(), m_cells.begin() + m_parsedCells,
                                         [target](const CellEntry& entry) { return entry.start < target; });
        if (cell == m_cells.begin() + m_parsedCells || cell->start <= pieces.back().begin ||
            Straddles(rare, cell->start)) {
            break;
        }
        pieces.back().end = cell->start;
        pieces.back().endEntry = static_cast<uint32_t>(cell - m_cells.begin());
        pieces.push_back({cell->start, 0, pieces.back().endEntry, 0, 0, 0});
    }
    pieces.back().end = m_xml.size();
    pieces.back().endEntry = m_parsedCells;
    AssignSplices(pieces, rare);
    std::vector<std::string> out(pieces.size());
    SideBySide(pieces.size(), [&](size_t index) { out[index] = SerializePiece(pieces[index], rare); });
    return out;
}

std::string WorksheetPart::SerializePiece(const PartPiece& piece, const std::vector<Splice>& rare) const {
    std::string out;
    PieceWriter writer(out, m_xml, rare, piece);
    // Sized up front, numbers at their longest: a copy that grows by doubling would need three
    // times the part at its peak, while room that is reserved but never written costs no memory.
    uint64_t size = writer.SplicedSize();
    for (uint32_t index = piece.firstEntry; index < piece.endEntry; ++index) {
        const CellEntry& entry = m_cells[index];
        if (entry.flags & kChanged) {
            size_t bound = NumberCellBound(index);
            size += bound - std::min<uint64_t>(entry.length, bound);
        } else if (entry.flags & kRewritten) {
            size += m_rewritten.at(index).size() - entry.length;
        }
    }
    out.reserve(size);
    for (uint32_t index = piece.firstEntry; index < piece.endEntry; ++index) {
        const CellEntry& entry = m_cells[index];
        if (!(entry.flags & (kChanged | kRewritten))) {
            continue;
        }
        writer.WriteTo(entry.start);
        if (entry.flags & kChanged) {
            AppendNumberCell(out, index);
        } else {
            out += m_rewritten.at(index);
        }
        writer.SkipTo(entry.start + entry.length);
    }
    writer.Finish();
    return out;
}

}  // namespace host::xlsx
