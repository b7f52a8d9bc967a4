// The table of cells of content.xml: finding cells, the used range, the walk in sheet order, what
// a cell holds, and changing cells (which only records the change).
#include <algorithm>

#include "host/files/side_by_side.h"
#include "host/ods/content_part.h"

namespace host::ods {

namespace {

int64_t LastRow(const RowRun& row) {
    return std::min<int64_t>(int64_t{row.row} + row.rows - 1, kMaxRows);
}

int64_t LastColumn(const CellRun& cell) {
    return std::min<int64_t>(int64_t{cell.column} + cell.columns - 1, kMaxColumns);
}

}  // namespace

size_t ContentPart::RowAtOrAfter(const TableEntry& table, int64_t row) const {
    auto begin = m_rows.begin() + table.firstRow;
    auto end = begin + table.rowCount;
    auto found = std::partition_point(begin, end, [row](const RowRun& run) { return LastRow(run) < row; });
    return static_cast<size_t>(found - m_rows.begin());
}

size_t ContentPart::CellAtOrAfter(const RowRun& row, int64_t column) const {
    auto begin = m_cells.begin() + row.firstCell;
    auto end = begin + row.cellCount;
    auto found = std::partition_point(begin, end, [column](const CellRun& cell) { return LastColumn(cell) < column; });
    return static_cast<size_t>(found - m_cells.begin());
}

std::optional<uint32_t> ContentPart::RunAt(size_t table, int32_t row, int32_t column) const {
    const TableEntry& entry = m_tables[table];
    size_t rowIndex = RowAtOrAfter(entry, row);
    if (rowIndex < entry.firstRow + entry.rowCount && m_rows[rowIndex].row <= static_cast<uint32_t>(row)) {
        const RowRun& run = m_rows[rowIndex];
        size_t cellIndex = CellAtOrAfter(run, column);
        if (cellIndex < run.firstCell + run.cellCount && m_cells[cellIndex].column <= static_cast<uint32_t>(column)) {
            return static_cast<uint32_t>(cellIndex);
        }
    }
    return std::nullopt;
}

std::optional<Position> ContentPart::Find(size_t table, int32_t row, int32_t column) const {
    const TableEntry& entry = m_tables[table];
    size_t rowIndex = RowAtOrAfter(entry, row);
    if (rowIndex < entry.firstRow + entry.rowCount && m_rows[rowIndex].row <= static_cast<uint32_t>(row)) {
        const RowRun& run = m_rows[rowIndex];
        size_t cellIndex = CellAtOrAfter(run, column);
        if (cellIndex < run.firstCell + run.cellCount) {
            const CellRun& cell = m_cells[cellIndex];
            if (cell.column <= static_cast<uint32_t>(column) && (cell.flags & kPresent)) {
                return Position{static_cast<uint32_t>(cellIndex), row, column};
            }
        }
    }
    if (m_added.count({static_cast<uint32_t>(table), row, column})) {
        return Position{Position::kAdded, row, column};
    }
    return std::nullopt;
}

std::optional<Rect> ContentPart::UsedRect(size_t table) const {
    if (m_used[table]) {
        return *m_used[table];
    }
    std::optional<Rect> used;
    auto include = [&used](int32_t firstRow, int32_t firstColumn, int32_t lastRow, int32_t lastColumn) {
        if (!used) {
            used = Rect{firstRow, firstColumn, lastRow, lastColumn};
            return;
        }
        used->firstRow = std::min(used->firstRow, firstRow);
        used->firstColumn = std::min(used->firstColumn, firstColumn);
        used->lastRow = std::max(used->lastRow, lastRow);
        used->lastColumn = std::max(used->lastColumn, lastColumn);
    };
    const TableEntry& entry = m_tables[table];
    for (uint32_t r = entry.firstRow; r < entry.firstRow + entry.rowCount; ++r) {
        const RowRun& row = m_rows[r];
        if (!row.present) {
            continue;
        }
        for (uint32_t c = row.firstCell; c < row.firstCell + row.cellCount; ++c) {
            const CellRun& cell = m_cells[c];
            if (cell.flags & kPresent) {
                include(static_cast<int32_t>(row.row), static_cast<int32_t>(cell.column),
                        static_cast<int32_t>(LastRow(row)), static_cast<int32_t>(LastColumn(cell)));
            }
        }
    }
    for (auto at = m_added.lower_bound({static_cast<uint32_t>(table), 0, 0});
         at != m_added.end() && std::get<0>(at->first) == table; ++at) {
        include(std::get<1>(at->first), std::get<2>(at->first), std::get<1>(at->first), std::get<2>(at->first));
    }
    m_used[table] = used;
    return used;
}

void ContentPart::ForEach(size_t table, const Rect& rect, const std::function<void(const Position&)>& visit) const {
    const TableEntry& entry = m_tables[table];
    const uint32_t t = static_cast<uint32_t>(table);
    auto added = m_added.lower_bound({t, rect.firstRow, 0});
    // Visits the added cells before (row, column), or all that are left.
    auto addedBefore = [&](int64_t row, int64_t column) {
        for (; added != m_added.end() && std::get<0>(added->first) == t; ++added) {
            auto [unused, addedRow, addedColumn] = added->first;
            if (addedRow > rect.lastRow ||
                std::make_pair<int64_t, int64_t>(addedRow, addedColumn) >= std::make_pair(row, column)) {
                if (addedRow > rect.lastRow) {
                    added = m_added.end();
                }
                return;
            }
            if (addedColumn >= rect.firstColumn && addedColumn <= rect.lastColumn) {
                visit(Position{Position::kAdded, addedRow, addedColumn});
            }
        }
    };
    const size_t rowsEnd = entry.firstRow + entry.rowCount;
    for (size_t r = RowAtOrAfter(entry, rect.firstRow);
         r < rowsEnd && m_rows[r].row <= static_cast<uint32_t>(rect.lastRow); ++r) {
        const RowRun& row = m_rows[r];
        if (!row.present) {
            continue;
        }
        int64_t first = std::max<int64_t>(row.row, rect.firstRow);
        int64_t last = std::min<int64_t>(LastRow(row), rect.lastRow);
        const size_t cellsEnd = row.firstCell + row.cellCount;
        for (int64_t sheetRow = first; sheetRow <= last; ++sheetRow) {
            for (size_t c = CellAtOrAfter(row, rect.firstColumn); c < cellsEnd; ++c) {
                const CellRun& cell = m_cells[c];
                if (cell.column > static_cast<uint32_t>(rect.lastColumn)) {
                    break;
                }
                if (!(cell.flags & kPresent)) {
                    continue;
                }
                int64_t from = std::max<int64_t>(cell.column, rect.firstColumn);
                int64_t to = std::min<int64_t>(LastColumn(cell), rect.lastColumn);
                for (int64_t column = from; column <= to; ++column) {
                    addedBefore(sheetRow, column);
                    visit(Position{static_cast<uint32_t>(c), static_cast<int32_t>(sheetRow),
                                   static_cast<int32_t>(column)});
                }
            }
        }
    }
    addedBefore(int64_t{kMaxRows} + 1, 0);
}

bool ContentPart::InMatrix(size_t table, int32_t row, int32_t column) const {
    for (const Rect& matrix : m_tables[table].matrices) {
        if (matrix.Contains(row, column)) {
            return true;
        }
    }
    return false;
}

ValueType ContentPart::TypeOf(size_t table, const Position& at) const {
    (void)table;
    if (at.cell == Position::kAdded) {
        return ValueType::Float;
    }
    const CellRun& cell = m_cells[at.cell];
    if (!m_runChanges.empty() && m_runChanges.count({at.cell, at.row, at.column})) {
        return ValueType::Float;
    }
    return cell.type;
}

double ContentPart::NumberOf(size_t table, const Position& at) const {
    if (at.cell == Position::kAdded) {
        return m_added.at({static_cast<uint32_t>(table), at.row, at.column});
    }
    if (!m_runChanges.empty()) {
        auto changed = m_runChanges.find({at.cell, at.row, at.column});
        if (changed != m_runChanges.end()) {
            return changed->second;
        }
    }
    return m_cells[at.cell].number;
}

std::string_view ContentPart::TextOf(const Position& at) const {
    if (at.cell == Position::kAdded) {
        return {};
    }
    const CellRun& cell = m_cells[at.cell];
    if (cell.type != ValueType::String && cell.type != ValueType::Error) {
        return {};
    }
    return m_texts[cell.text];
}

bool ContentPart::IsFormula(size_t table, const Position& at) const {
    if (at.cell == Position::kAdded || (!m_runChanges.empty() && m_runChanges.count({at.cell, at.row, at.column}))) {
        return false;
    }
    return (m_cells[at.cell].flags & kFormula) || InMatrix(table, at.row, at.column);
}

bool ContentPart::IsCovered(const Position& at) const {
    return at.cell != Position::kAdded && (m_cells[at.cell].flags & kCovered);
}

uint32_t ContentPart::StyleOf(size_t table, const Position& at) const {
    uint32_t style = 0;
    std::optional<uint32_t> run = at.cell != Position::kAdded ? at.cell : RunAt(table, at.row, at.column);
    if (run) {
        const CellRun& cell = m_cells[*run];
        style = cell.style ? cell.style : m_rows[cell.row].defaultStyle;
    }
    if (!style) {
        for (const auto& column : m_tables[table].columns) {
            if (static_cast<uint32_t>(at.column) >= column.first && static_cast<uint32_t>(at.column) <= column.last) {
                style = column.style;
                break;
            }
        }
    }
    return style;
}

void ContentPart::SetNumber(size_t table, const Position& at, double value) {
    if (at.cell == Position::kAdded) {
        m_added[{static_cast<uint32_t>(table), at.row, at.column}] = value;
        m_changed = true;
        return;
    }
    if (InMatrix(table, at.row, at.column)) {
        throw Failure(errors::kHostError, "You can't change part of an array.");
    }
    CellRun& cell = m_cells[at.cell];
    if (cell.columns == 1 && m_rows[cell.row].rows == 1) {
        cell.number = value;
        cell.type = ValueType::Float;
        cell.flags = static_cast<uint8_t>((cell.flags | kChanged) & ~kFormula);
    } else {
        m_runChanges[{at.cell, at.row, at.column}] = value;
    }
    RaiseSharedFlag(m_changed);
}

bool ContentPart::ReadyForChangesSideBySide(size_t table) const {
    if (!m_added.empty() || m_tables[table].repeatedValues) {
        return false;
    }
    UsedRect(table);  // worked out once, now, not by the walks
    return true;
}

void ContentPart::AddNumber(size_t table, int32_t row, int32_t column, double value) {
    if (std::optional<Position> at = Find(table, row, column)) {
        SetNumber(table, *at, value);
        return;
    }
    if (InMatrix(table, row, column)) {
        throw Failure(errors::kHostError, "You can't change part of an array.");
    }
    m_added[{static_cast<uint32_t>(table), row, column}] = value;
    m_used[table].reset();
    m_changed = true;
}

}  // namespace host::ods
