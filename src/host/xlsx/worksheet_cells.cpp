// The table of cells of a worksheet part: finding cells, the used range, the walk in sheet order,
// what a cell stores and shows, and changing cells (which only records the change).
#include "host/xlsx/worksheet_part.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "host/containers/opc/cell_styles.h"
#include "host/containers/zip/xml.h"
#include "host/contract/sheet_table.h"
#include "host/files/side_by_side.h"
#include "host/xlsx/cell_ref.h"
#include "host/xlsx/formula_shift.h"
#include "host/xlsx/shared_strings.h"
#include "host/xlsx/styles_part.h"
#include "host/xlsx/worksheet_cell_flags.h"

namespace host::xlsx {

// Fills m_order with every index into m_cells and stable-sorts it by row, then column. m_cells
// itself stays in reading order, so each sorted position maps to one table index. Cells with the
// same coordinates keep their reading order. Raising m_orderGeneration lets a walk in progress
// notice that positions have moved.
void WorksheetPart::BuildOrder() const {
    m_order.resize(m_cells.size());
    std::iota(m_order.begin(), m_order.end(), 0u);
    std::stable_sort(m_order.begin(), m_order.end(), [this](uint32_t a, uint32_t b) {
        const CellEntry& x = m_cells[a];
        const CellEntry& y = m_cells[b];
        return x.row != y.row ? x.row < y.row : x.column < y.column;
    });
    m_orderStale = false;
    ++m_orderGeneration;
}

// Binary search over sorted positions for the first cell at or after (row, column). It returns
// m_cells.size() when every cell comes before. Packing the row above 16 bits of column compares
// row first, then column: for example, row 3 column 2 gives 0x30002, which sorts below row 4
// column 1 at 0x40001. The caller must have built a fresh order first.
size_t WorksheetPart::LowerBound(int32_t row, int32_t column) const {
    size_t low = 0;
    size_t high = m_cells.size();
    uint64_t key = (static_cast<uint64_t>(row) << 16) | static_cast<uint64_t>(column);
    while (low < high) {
        size_t middle = low + (high - low) / 2;
        const CellEntry& entry = m_cells[Sorted(middle)];
        uint64_t here = (static_cast<uint64_t>(entry.row) << 16) | entry.column;
        if (here < key) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    return low;
}

// With duplicate coordinates, this returns the one read first, since the stable sort puts it at
// the lower bound.
std::optional<uint32_t> WorksheetPart::Find(int32_t row, int32_t column) const {
    if (m_orderStale) {
        BuildOrder();
    }
    size_t position = LowerBound(row, column);
    if (position < m_cells.size()) {
        uint32_t index = Sorted(position);
        const CellEntry& entry = m_cells[index];
        if (static_cast<int32_t>(entry.row) == row && entry.column == column) {
            return index;
        }
    }
    return std::nullopt;
}

// The used range is recomputed only after a change marks it stale, and an empty table gives no
// range. For example, cells at row 2 column 3 and row 5 column 1 give rows 2 to 5 and columns 1 to
// 3.
std::optional<Rect> WorksheetPart::UsedRect() const {
    if (m_usedStale) {
        m_used.reset();
        for (const CellEntry& entry : m_cells) {
            int32_t row = static_cast<int32_t>(entry.row);
            int32_t column = entry.column;
            if (!m_used) {
                m_used = Rect{row, column, row, column};
            } else {
                m_used->firstRow = std::min(m_used->firstRow, row);
                m_used->lastRow = std::max(m_used->lastRow, row);
                m_used->firstColumn = std::min(m_used->firstColumn, column);
                m_used->lastColumn = std::max(m_used->lastColumn, column);
            }
        }
        m_usedStale = false;
    }
    return m_used;
}

// Builds both lazy caches, the sorted order and the used range, ahead of time so the walks that
// follow find neither stale. A sheet with formulas returns false and is left untouched.
bool WorksheetPart::ReadyForWalksSideBySide() const {
    if (m_hasFormulas) {
        return false;
    }
    if (m_orderStale) {
        BuildOrder();
    }
    UsedRect();
    return true;
}

// Walks the cells inside rect in sheet order through WalkInSheetOrder. It supplies the count, the
// coordinates at a position and a seek by coordinates. After each visit it decides where to step
// next.
void WorksheetPart::ForEach(const Rect& rect, const std::function<void(uint32_t)>& visit) const {
    if (m_orderStale) {
        BuildOrder();
    }
    uint64_t generation = m_orderGeneration;
    WalkInSheetOrder(
        rect, [this] { return m_cells.size(); },
        [this](size_t position) {
            const CellEntry& entry = m_cells[Sorted(position)];
            return std::pair<int32_t, int32_t>(static_cast<int32_t>(entry.row), entry.column);
        },
        [this](int32_t row, int32_t column) { return LowerBound(row, column); },
        [&](size_t position, int32_t row, int32_t column) {
            visit(Sorted(position));
            // A visit that added cells makes the old positions meaningless. In that case the walk
            // rebuilds the order and seeks the cell just after the one visited, (row, column + 1),
            // rather than stepping to position + 1.
            if (m_orderStale || generation != m_orderGeneration) {
                // visit added cells: find our place again in the new order.
                if (m_orderStale) {
                    BuildOrder();
                }
                generation = m_orderGeneration;
                return LowerBound(row, column + 1);
            }
            return position + 1;
        });
}

// A block of one cell is skipped. Otherwise the master gets kBlockMaster and every other cell
// found inside the block's ref gets kInBlock. The walk only reaches cells that exist in the table.
void WorksheetPart::MarkBlocks() {
    for (const Block& block : m_blocks) {
        if (block.ref.firstRow == block.ref.lastRow && block.ref.firstColumn == block.ref.lastColumn) {
            continue;
        }
        m_cells[block.master].flags |= kBlockMaster;
        ForEach(block.ref, [&](uint32_t index) {
            if (index != block.master) {
                m_cells[index].flags |= kInBlock;
            }
        });
    }
}

// For shared strings, aux indexes the shared string table; for the other text kinds it indexes
// m_texts. Only text kinds may be passed here.
std::string_view WorksheetPart::TextOf(uint32_t index, const SharedStrings& strings) const {
    const CellEntry& entry = m_cells[index];
    if (entry.kind == CellKind::SharedString) {
        return strings.At(entry.aux);
    }
    return m_texts[entry.aux];
}

StoredValue WorksheetPart::Stored(uint32_t index, const SharedStrings& strings) const {
    const CellEntry& entry = m_cells[index];
    StoredValue value;
    // A cell inside a block counts as a formula even without an f element of its own, because its
    // value comes from the block's master.
    value.formula = (entry.flags & (kFormula | kInBlock)) != 0;
    switch (entry.kind) {
        case CellKind::Empty:
            break;
        case CellKind::Number:
        case CellKind::Date:
            value.kind = StoredKind::Number;
            value.number = entry.number;
            break;
        case CellKind::SharedString:
        case CellKind::InlineString:
        case CellKind::FormulaString:
            value.kind = StoredKind::Text;
            value.text = std::string(TextOf(index, strings));
            break;
        case CellKind::Boolean:
            // aux holds the boolean, so number is 0 or 1.
            value.kind = StoredKind::Boolean;
            value.number = entry.aux;
            break;
        case CellKind::Error:
            value.kind = StoredKind::Error;
            value.text = m_texts[entry.aux];
            break;
    }
    return value;
}

std::string WorksheetPart::Text(uint32_t index, const SharedStrings& strings, const Styles& styles,
                                const NumberLocale& locale, bool date1904) const {
    const CellEntry& entry = m_cells[index];
    switch (entry.kind) {
        case CellKind::Empty:
            return {};
        case CellKind::Number:
        case CellKind::Date:
            // Numbers and dates go through the number format of the cell's style, using the locale
            // and the 1904 date system.
            return styles.FormatOf(entry.style).Format(entry.number, locale, date1904);
        case CellKind::SharedString:
        case CellKind::InlineString:
        case CellKind::FormulaString:
            return styles.FormatOf(entry.style).FormatText(TextOf(index, strings));
        case CellKind::Boolean:
            return entry.aux ? "TRUE" : "FALSE";
        case CellKind::Error:
            return m_texts[entry.aux];
    }
    return {};
}

bool WorksheetPart::ShowsPlainNumber(uint32_t index, const Styles& styles) const {
    const CellEntry& entry = m_cells[index];
    return entry.kind == CellKind::Number && styles.ShowsPlainNumber(entry.style, entry.number);
}

// Gives a number only for a constant Number cell, one that is neither a formula nor inside a
// block, and whose style shows it as a plain number. Everything else gives nullopt.
std::optional<double> WorksheetPart::PlainNumber(uint32_t index, const Styles& styles) const {
    const CellEntry& entry = m_cells[index];
    if (entry.kind != CellKind::Number || (entry.flags & (kFormula | kInBlock)) ||
        !styles.ShowsPlainNumber(entry.style, entry.number)) {
        return std::nullopt;
    }
    return entry.number;
}

void WorksheetPart::SetNumber(uint32_t index, double value) {
    CellEntry& entry = m_cells[index];
    CheckNotInBlock((entry.flags & (kInBlock | kBlockMaster)) != 0);
    // If the cell is a shared master, the master role must be handed to its followers before this
    // cell's formula flags are cleared. MoveSharedMaster reads this cell's row and column to shift
    // the formula text.
    if (entry.flags & kFormula) {
        m_formulaReplaced = true;
        if (entry.flags & kSharedMaster) {
            MoveSharedMaster(index);
        }
    }
    // Only a cell with formulas has markup of its own to drop, and such a sheet is not walked
    // side by side: other cells leave every table but their own entry alone.
    if (m_cells[index].flags & kRewritten) {
        m_rewritten.erase(index);
    }
    CellEntry& same = m_cells[index];
    same.kind = CellKind::Number;
    same.number = value;
    // Only kHasR, kHasS, kExtras and kAdded survive, plus kChanged. For example,
    // kFormula|kHasR|kSharedMaster becomes kHasR|kChanged.
    same.flags = static_cast<uint16_t>((same.flags & kKeptOnChange) | kChanged);
    RaiseSharedFlag(m_changed);
}

// The new cell is appended, so m_cells is no longer in sheet order. This marks the order and the
// used range stale so the next lookup rebuilds them.
void WorksheetPart::AddNumber(int32_t row, int32_t column, double value) {
    CheckRoomForNewCell(m_sheetDataStartTagEnd != 0, m_cells.size());
    CellEntry entry{};
    entry.row = static_cast<uint32_t>(row);
    entry.column = static_cast<uint16_t>(column);
    entry.kind = CellKind::Number;
    entry.number = value;
    entry.flags = kAdded | kChanged | kHasR;
    uint16_t rowStyle = 0;
    // If several row entries carry this row with a custom format, the last one's style wins. A row
    // without one gives 0.
    for (const RowEntry& candidate : m_rows) {
        if (static_cast<int32_t>(candidate.row) == row && candidate.customFormat) {
            rowStyle = candidate.style;
        }
    }
    entry.style = static_cast<uint16_t>(NewCellStyle(rowStyle, m_columns, static_cast<uint32_t>(column)));
    // s is written only for a nonzero style; r is always written, since the cell has no place in
    // existing markup to imply it.
    if (entry.style != 0) {
        entry.flags |= kHasS;
    }
    m_cells.push_back(entry);
    m_orderStale = true;
    m_usedStale = true;
    m_changed = true;
}

// Hands on the shared formula group whose master is index. Only followers still flagged
// kSharedFollower remain, because ones rewritten earlier lost the flag. With none left, the group
// is dropped.
void WorksheetPart::MoveSharedMaster(uint32_t index) {
    auto group = std::find_if(m_groups.begin(), m_groups.end(),
                              [index](const auto& item) { return item.second.master == index; });
    if (group == m_groups.end()) {
        return;
    }
    uint32_t si = group->first;
    SharedGroup& shared = group->second;
    const CellEntry& master = m_cells[index];
    std::vector<const Follower*> remaining;
    for (const Follower& follower : m_followers) {
        if (follower.si == si && (m_cells[follower.cell].flags & kSharedFollower)) {
            remaining.push_back(&follower);
        }
    }
    if (remaining.empty()) {
        m_groups.erase(group);
        return;
    }
    Rect box{kMaxRows, kMaxColumns, 1, 1};
    for (const Follower* follower : remaining) {
        const CellEntry& cell = m_cells[follower->cell];
        box.firstRow = std::min<int32_t>(box.firstRow, static_cast<int32_t>(cell.row));
        box.lastRow = std::max<int32_t>(box.lastRow, static_cast<int32_t>(cell.row));
        box.firstColumn = std::min<int32_t>(box.firstColumn, cell.column);
        box.lastColumn = std::max<int32_t>(box.lastColumn, cell.column);
    }
    // Splices a follower's original markup: the cell up to its old f element, then the new
    // element, then the rest of the cell from the old f element's end. The follower then counts as
    // rewritten, no longer shared.
    auto rewrite = [&](const Follower& follower, const std::string& formulaElement) {
        const CellEntry& cell = m_cells[follower.cell];
        std::string markup = m_xml.substr(cell.start, follower.formulaBegin - cell.start);
        markup += formulaElement;
        markup += m_xml.substr(follower.formulaEnd, cell.start + cell.length - follower.formulaEnd);
        m_rewritten[follower.cell] = std::move(markup);
        m_cells[follower.cell].flags =
            static_cast<uint16_t>((m_cells[follower.cell].flags & ~kSharedFollower) | kRewritten);
    };
    // Shifts the group's text by the offset from the old master. For example, with the master at
    // row 2 column 3 and a follower at row 4 column 3, the shift is 2 rows and 0 columns.
    auto shifted = [&](const CellEntry& cell) {
        return ShiftFormula(shared.text, static_cast<int32_t>(cell.row) - static_cast<int32_t>(master.row),
                            static_cast<int32_t>(cell.column) - static_cast<int32_t>(master.column));
    };
    const Follower& next = *remaining.front();
    const CellEntry& nextCell = m_cells[next.cell];
    // Only when the first remaining follower lies at the top-left corner of the followers' box can
    // it master the rest. Its new f element keeps the group's attributes, with ref replaced by
    // that box.
    if (static_cast<int32_t>(nextCell.row) == box.firstRow && nextCell.column == box.firstColumn) {
        // The first follower becomes the master of what is left of the group.
        std::string f = Qualified(CellPrefix(next.cell), "f");
        std::string text = shifted(nextCell);
        std::string element = "<" + f;
        for (const auto& [name, value] : shared.attributes) {
            AppendAttribute(element, name.c_str(), name == "ref" ? RangeRefText(box) : value);
        }
        element += ">";
        AppendEscapedText(element, text);
        element += "</" + f + ">";
        uint32_t newMaster = next.cell;
        rewrite(next, element);
        m_cells[newMaster].flags |= kSharedMaster;
        shared.master = newMaster;
        shared.text = std::move(text);
        shared.ref = box;
        return;
    }
    // Otherwise every follower gets a formula of its own.
    for (const Follower* follower : remaining) {
        std::string f = Qualified(CellPrefix(follower->cell), "f");
        std::string element = "<" + f + ">";
        AppendEscapedText(element, shifted(m_cells[follower->cell]));
        element += "</" + f + ">";
        rewrite(*follower, element);
    }
    m_groups.erase(group);
}

// A cell with extras keeps the prefix it was read with; every other cell uses the sheet's prefix.
std::string_view WorksheetPart::CellPrefix(uint32_t index) const {
    if (m_cells[index].flags & kExtras) {
        return m_extras.at(index).prefix;
    }
    return m_prefix;
}

}  // namespace host::xlsx
