// Putting together what a large content.xml's two halves read side by side, and the table's
// bookkeeping that both readers share.
#include <algorithm>
#include <unordered_map>

#include "host/ods/content_part.h"

namespace host::ods {

bool ContentPart::MergeTail(ContentPart&& tail) {
    if (m_tables.empty() || tail.m_tables.empty()) {
        return false;
    }
    TableEntry& table = m_tables.back();  // the table the cut is in, which the tail's first goes on
    const TableEntry& first = tail.m_tables.front();
    const uint64_t base = table.nextRow - 1;  // the tail counted that table's rows from 1
    if (!first.columns.empty() || base + first.nextRow - 1 > kMaxRows) {
        return false;  // read in one piece, such a table is dropped or refused where it runs past the sheet
    }
    std::unordered_map<std::string_view, uint32_t> styles;
    for (uint32_t i = 0; i < m_styleNames.size(); ++i) {
        styles.emplace(m_styleNames[i], i);
    }
    std::vector<uint32_t> styleOf(tail.m_styleNames.size());
    for (uint32_t i = 0; i < tail.m_styleNames.size(); ++i) {
        auto [found, added] = styles.try_emplace(tail.m_styleNames[i], static_cast<uint32_t>(m_styleNames.size()));
        if (added) {
            m_styleNames.push_back(tail.m_styleNames[i]);
        }
        styleOf[i] = found->second;
    }
    const uint32_t rowBase = static_cast<uint32_t>(m_rows.size());
    const uint32_t cellBase = static_cast<uint32_t>(m_cells.size());
    const uint32_t textBase = static_cast<uint32_t>(m_texts.size());
    m_cells.reserve(m_cells.size() + tail.m_cells.size());
    for (CellRun cell : tail.m_cells) {
        cell.row += rowBase;
        cell.style = styleOf[cell.style];
        if (cell.type == ValueType::String || cell.type == ValueType::Error) {
            cell.text += textBase;
        }
        m_cells.push_back(cell);
    }
    std::vector<CellRun>().swap(tail.m_cells);
    for (uint32_t r = 0; r < tail.m_rows.size(); ++r) {
        RowRun row = tail.m_rows[r];
        row.firstCell += cellBase;
        row.defaultStyle = styleOf[row.defaultStyle];
        if (r < first.rowCount) {
            row.row += static_cast<uint32_t>(base);
        }
        m_rows.push_back(row);
    }
    for (std::string& text : tail.m_texts) {
        m_texts.push_back(std::move(text));
    }
    table.rowCount += first.rowCount;
    table.appendAt = first.appendAt;
    table.nextRow = base + first.nextRow;
    table.repeatedValues = table.repeatedValues || first.repeatedValues;
    for (Rect matrix : first.matrices) {
        matrix.firstRow += static_cast<int32_t>(base);
        matrix.lastRow = static_cast<int32_t>(std::min<int64_t>(matrix.lastRow + int64_t(base), kMaxRows));
        table.matrices.push_back(matrix);
    }
    for (size_t t = 1; t < tail.m_tables.size(); ++t) {
        TableEntry next = std::move(tail.m_tables[t]);
        next.firstRow += rowBase;
        for (TableEntry::ColumnStyle& column : next.columns) {
            column.style = styleOf[column.style];
        }
        m_tables.push_back(std::move(next));
    }
    m_hasFormulas = m_hasFormulas || tail.m_hasFormulas;
    for (Binding& binding : tail.m_bindings) {
        Bind(std::move(binding));
    }
    return true;
}

void ContentPart::Bind(Binding binding) {
    if (std::find(m_bindings.begin(), m_bindings.end(), binding) == m_bindings.end()) {
        m_bindings.push_back(std::move(binding));
    }
}

void ContentPart::ReserveCells(size_t xmlSize) {
    // Room for as many cells as the markup could hold ("<t:table-cell/>" takes 15 bytes): pages
    // never written cost no memory, and the table never grows by copying itself.
    m_cells.reserve(std::min<size_t>(size_t{1} << 26, xmlSize / 15 + 16));
}

void ContentPart::ResetParsed() {
    m_tables.clear();
    m_rows.clear();
    std::vector<CellRun>().swap(m_cells);
    m_texts.clear();
    m_styleNames = {""};
    m_bindings.clear();
    m_nullDate.clear();
    m_hasFormulas = false;
}

}  // namespace host::ods
