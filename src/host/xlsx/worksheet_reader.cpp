// Reading a worksheet part into the table of cells, rows and formula blocks, with each cell's byte
// span kept for the writer: sheetData's content with the sheet scanner and the rest with expat, or
// when the scanner declines, all of it with expat in one pass (two, side by side, for a large sheet).
#include "host/files/damage.h"
#include "host/xlsx/worksheet_part.h"

#include <algorithm>
#include <atomic>
#include <stdexcept>
#include <thread>

#include "host/containers/zip/splice.h"
#include "host/containers/zip/xml.h"
#include "host/xlsx/cell_ref.h"
#include "host/xlsx/sheet_scanner.h"
#include "host/xlsx/worksheet_builder.h"
#include "host/xlsx/worksheet_cell_flags.h"
#include "host/xlsx/worksheet_reading.h"

namespace host::xlsx {

namespace {

// Sheets from this size on are read on two threads.
constexpr size_t kSplitSize = size_t{2} << 20;

// Finds the root and sheetData start tags and the namespaces they declare, then stops.
class SheetHead : public XmlReader {
public:
    ElementSpan root;
    ElementSpan sheetData;
    std::string rootName;
    std::string sheetDataPrefix;
    SheetBindings bindings;
    bool found = false;

protected:
    void OnNamespace(const char* prefix, const char* uri) override { m_pending.emplace_back(prefix, uri); }

    void OnStart(const char* rawName, const char**) override {
        ++m_depth;
        XmlName name = XmlName::Split(rawName);
        bool keep = m_depth == 1 || (m_depth == 2 && name.IsMain("sheetData"));
        if (keep) {
            bindings.insert(bindings.end(), m_pending.begin(), m_pending.end());
        }
        m_pending.clear();
        if (m_depth == 1) {
            root = {EventOffset(), EventOffset() + EventLength(), 0};
            rootName = name.Qualified();
        } else if (m_depth == 2 && keep) {
            sheetData = {EventOffset(), EventOffset() + EventLength(), 0};
            sheetDataPrefix = std::string(name.prefix);
            found = true;
            Stop();
        }
    }
    void OnEnd(const char*) override { --m_depth; }

private:
    int m_depth = 0;
    SheetBindings m_pending;
};

// A row start tag near the middle of xml[begin, end), where a sheet can be cut in two: "<" cannot
// occur in text or attribute values. npos when there is none.
size_t RowCut(std::string_view xml, size_t begin, size_t end, std::string_view prefix) {
    std::string row = "<" + Qualified(prefix, "row");
    size_t cut = xml.find(row, begin + (end - begin) / 2);
    while (cut != std::string_view::npos && cut + row.size() < end &&
           std::string_view(" \t\r\n>/").find(xml[cut + row.size()]) == std::string_view::npos) {
        cut = xml.find(row, cut + 1);
    }
    return cut == std::string_view::npos || cut + row.size() >= end ? std::string_view::npos : cut;
}

std::atomic<SheetReading> g_reading{SheetReading::Scanner};
std::atomic<uint64_t> g_parts{0};
std::atomic<uint64_t> g_scanned{0};

}  // namespace

WorksheetPart::WorksheetPart(std::string xml, const Context& context) : m_xml(std::move(xml)) {
    if (m_xml.size() > UINT32_MAX) {
        throw Damage("the sheet part is too large");
    }
    bool unsorted = false;
    ++g_parts;
    ReserveCells(m_xml.size());
    bool scanned = g_reading == SheetReading::Scanner && Scan(context, unsorted);
    g_scanned += scanned ? 1 : 0;
    if (!scanned) {
        ReserveCells(m_xml.size());
        if (m_xml.size() < kSplitSize || !ParseInTwo(context, unsorted)) {
            ReserveCells(m_xml.size());
            Reader reader(*this, context);
            ExpatSheetReader(reader).Parse(m_xml);
            reader.Finish();
            unsorted = reader.unsorted;
        }
    }
    m_parsedCells = static_cast<uint32_t>(m_cells.size());
    if (unsorted) {
        BuildOrder();
        for (size_t position = 1; position < m_order.size(); ++position) {
            const CellEntry& a = m_cells[m_order[position - 1]];
            const CellEntry& b = m_cells[m_order[position]];
            if (a.row == b.row && a.column == b.column) {
                throw Damage("the cell " + CellRefText(static_cast<int32_t>(a.row), a.column) + " appears twice");
            }
        }
    }
    // Followers pointing at no group would break on any change; the application refuses them too.
    for (const Follower& follower : m_followers) {
        if (m_groups.find(follower.si) == m_groups.end()) {
            throw Damage("a cell uses shared formula " + std::to_string(follower.si) + ", which is not defined");
        }
    }
    MarkBlocks();
    m_usedStale = true;
}

bool WorksheetPart::Scan(const Context& context, bool& unsorted) {
    SheetHead head;
    try {
        head.Parse(m_xml);
    } catch (const XmlError&) {
        return false;
    }
    std::string_view all(m_xml);
    size_t contentBegin = head.sheetData.startTagEnd;
    if (!head.found || all.substr(contentBegin - 2, 2) == "/>") {
        return false;  // without cells there is nothing to win
    }
    std::optional<std::pair<size_t, size_t>> endTag =
        FindEndTag(all, contentBegin, Qualified(head.sheetDataPrefix, "sheetData"));
    if (!endTag) {
        return false;
    }
    size_t contentEnd = endTag->first;
    // Expat reads everything around sheetData's content, and so refuses what it would refuse there.
    auto readFrame = [&] {
        Reader frame(*this, context, Reader::Piece::Head);
        ExpatSheetReader(frame).Parse({all.substr(0, contentBegin), all.substr(contentEnd)});
        frame.Finish();
        return frame.sheetDataCount == 1;
    };
    auto scan = [&](WorksheetPart& part, Reader::Piece piece, size_t begin, size_t end, bool& scannedUnsorted) {
        Reader content(part, context, piece);
        content.EnterSheetData();
        if (!ScanSheetContent(all, begin, end, head.bindings, content)) {
            return false;
        }
        if (piece != Reader::Piece::Head) {
            content.End("", contentEnd, endTag->second);
        }
        scannedUnsorted = content.unsorted;
        return true;
    };
    auto scanWhole = [&] {
        return readFrame() && scan(*this, Reader::Piece::Whole, contentBegin, contentEnd, unsorted);
    };
    // Two halves side by side, cut at a row start tag near the middle; a cut that is not one makes
    // a half fail.
    auto scanInTwo = [&] {
        size_t cut = RowCut(all, contentBegin, contentEnd, head.sheetDataPrefix);
        if (cut == std::string_view::npos || !readFrame()) {
            return false;
        }
        WorksheetPart tail;
        tail.ReserveCells(contentEnd - cut);
        tail.m_prefix = m_prefix;
        bool tailUnsorted = false;
        bool tailScanned = false;
        std::exception_ptr tailFailure;
        std::thread worker([&] {
            try {
                tailScanned = scan(tail, Reader::Piece::Tail, cut, contentEnd, tailUnsorted);
            } catch (...) {
                tailFailure = std::current_exception();
            }
        });
        bool headScanned = false;
        try {
            headScanned = scan(*this, Reader::Piece::Head, contentBegin, cut, unsorted);
        } catch (...) {
            worker.join();
            throw;
        }
        worker.join();
        if (tailFailure) {
            std::rethrow_exception(tailFailure);
        }
        return headScanned && tailScanned && MergeTail(std::move(tail), tailUnsorted, unsorted);
    };
    for (bool inTwo : {m_xml.size() >= kSplitSize, false}) {
        try {
            if (inTwo ? scanInTwo() : scanWhole()) {
                return true;
            }
        } catch (const std::bad_alloc&) {
            throw;
        } catch (...) {
            // Damage is told as expat's reading tells it.
        }
        ResetParsed();
        if (!inTwo) {
            break;
        }
    }
    return false;
}

bool WorksheetPart::ParseInTwo(const Context& context, bool& unsorted) {
    SheetHead head;
    try {
        head.Parse(m_xml);
    } catch (const std::exception&) {
        return false;
    }
    if (!head.found) {
        return false;
    }
    // A cut inside a comment or CDATA section makes the first half fail, which falls back.
    std::string_view all(m_xml);
    size_t cut = RowCut(all, head.sheetData.startTagEnd, all.size(), head.sheetDataPrefix);
    if (cut == std::string_view::npos) {
        return false;
    }
    std::string opening =
        std::string(all.substr(head.root.begin, head.root.startTagEnd - head.root.begin)) +
        std::string(all.substr(head.sheetData.begin, head.sheetData.startTagEnd - head.sheetData.begin));
    std::string closing = "</" + Qualified(head.sheetDataPrefix, "sheetData") + "></" + head.rootName + ">";

    WorksheetPart tail;
    tail.ReserveCells(m_xml.size() - cut);
    bool tailUnsorted = false;
    std::exception_ptr tailFailure;
    std::thread worker([&] {
        try {
            Reader reader(tail, context, Reader::Piece::Tail,
                          static_cast<int64_t>(cut) - static_cast<int64_t>(opening.size()));
            ExpatSheetReader(reader).Parse({opening, all.substr(cut)});
            reader.Finish();
            tailUnsorted = reader.unsorted;
        } catch (...) {
            tailFailure = std::current_exception();
        }
    });
    bool headParsed = true;
    try {
        Reader reader(*this, context, Reader::Piece::Head);
        ExpatSheetReader(reader).Parse({all.substr(0, cut), closing});
        reader.Finish();
        unsorted = reader.unsorted;
    } catch (const std::bad_alloc&) {
        worker.join();
        throw;
    } catch (...) {
        headParsed = false;
    }
    worker.join();
    if (!headParsed || tailFailure) {
        // Damage is reported (and an odd cut undone) by reading the sheet in one piece.
        ResetParsed();
        return false;
    }
    if (!MergeTail(std::move(tail), tailUnsorted, unsorted)) {
        ResetParsed();
        return false;
    }
    return true;
}

bool WorksheetPart::MergeTail(WorksheetPart&& tail, bool tailUnsorted, bool& unsorted) {
    // Cells whose prefix is not that of the sheet's first cell keep theirs; the tail took its own
    // first cell's for that, and where the two differ, only a reading in one piece tells.
    if (!tail.m_cells.empty() && tail.m_prefix != m_prefix) {
        return false;
    }
    uint32_t cellBase = static_cast<uint32_t>(m_cells.size());
    uint32_t textBase = static_cast<uint32_t>(m_texts.size());
    if (!m_cells.empty() && !tail.m_cells.empty()) {
        const CellEntry& last = m_cells.back();
        const CellEntry& first = tail.m_cells.front();
        if (first.row < last.row || (first.row == last.row && first.column <= last.column)) {
            unsorted = true;
        }
    }
    unsorted = unsorted || tailUnsorted;
    m_cells.reserve(m_cells.size() + tail.m_cells.size());
    for (CellEntry cell : tail.m_cells) {
        if (cell.kind == CellKind::InlineString || cell.kind == CellKind::FormulaString ||
            cell.kind == CellKind::Error) {
            cell.aux += textBase;
        }
        m_cells.push_back(cell);
    }
    std::vector<CellEntry>().swap(tail.m_cells);
    for (std::string& text : tail.m_texts) {
        m_texts.push_back(std::move(text));
    }
    for (RowEntry row : tail.m_rows) {
        row.firstCell += cellBase;
        m_rows.push_back(row);
    }
    for (auto& [index, extras] : tail.m_extras) {
        m_extras[index + cellBase] = std::move(extras);
    }
    for (auto& [si, group] : tail.m_groups) {
        group.master += cellBase;
        m_groups[si] = std::move(group);
    }
    for (Follower follower : tail.m_followers) {
        follower.cell += cellBase;
        m_followers.push_back(follower);
    }
    for (Block block : tail.m_blocks) {
        block.master += cellBase;
        m_blocks.push_back(block);
    }
    m_hasFormulas = m_hasFormulas || tail.m_hasFormulas;
    m_sheetDataEndTagBegin = tail.m_sheetDataEndTagBegin;
    m_sheetDataEmpty = false;
    return true;
}

void WorksheetPart::ReserveCells(size_t xmlSize) {
    // Room for as many cells as the markup could hold (the shortest cell takes 15 bytes). Pages
    // never written cost no memory, and the vector never grows by copying itself.
    constexpr size_t kShortestCell = 15;
    constexpr size_t kMostCells = size_t{1} << 26;
    m_cells.reserve(std::min(kMostCells, xmlSize / kShortestCell + 16));
}

void WorksheetPart::ResetParsed() {
    std::vector<CellEntry>().swap(m_cells);
    m_rows.clear();
    m_columns.clear();
    m_texts.clear();
    m_extras.clear();
    m_groups.clear();
    m_followers.clear();
    m_blocks.clear();
    m_prefix.clear();
    m_rootPrefix.clear();
    m_sheetDataBegin = m_sheetDataStartTagEnd = m_sheetDataEndTagBegin = 0;
    m_sheetDataEmpty = false;
    m_hasFormulas = false;
}

void SetSheetReading(SheetReading reading) {
    g_reading = reading;
}

SheetReadingCounts ReadingCounts() {
    return {g_parts, g_scanned};
}

}  // namespace host::xlsx
