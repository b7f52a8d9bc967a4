// Reading a worksheet part into the table of cells, rows and formula blocks, with each cell's byte
// span kept for the writer: sheetData's content with the sheet scanner and the rest with expat, or
// when the scanner declines, all of it with expat in one pass (two, side by side, for a large sheet).
// A large part is scanned while it is still being inflated.
#include "host/files/damage.h"
#include "host/xlsx/worksheet_part.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <optional>
#include <stdexcept>
#include <thread>

#include "host/containers/zip/inflating_head.h"
#include "host/containers/zip/inflating_part.h"
#include "host/containers/zip/inflating_scan.h"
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
// How many more inflated bytes the scanner waits for before it reads on.
constexpr size_t kScanStep = size_t{1} << 20;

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

// The last row start tag that lies whole in xml[begin, end), after begin; npos when there is none.
// Reads nothing from end on.
size_t LastRowStart(std::string_view xml, size_t begin, size_t end, std::string_view prefix) {
    std::string row = "<" + Qualified(prefix, "row");
    if (end < begin + row.size() + 2) {
        return std::string_view::npos;
    }
    size_t at = xml.rfind(row, end - row.size() - 1);
    while (at != std::string_view::npos && at > begin &&
           std::string_view(" \t\r\n>/").find(xml[at + row.size()]) == std::string_view::npos) {
        at = xml.rfind(row, at - 1);
    }
    return at == std::string_view::npos || at <= begin ? std::string_view::npos : at;
}

// Where the last end tag written qualifiedName from from on lies: its first byte and its length.
// Content that holds an earlier one is declined by the scanner, so the last serves as the first
// does, without a search through every cell's markup.
std::optional<std::pair<size_t, size_t>> LastEndTag(std::string_view xml, size_t from, std::string_view qualifiedName) {
    std::string tag = "</" + std::string(qualifiedName);
    for (size_t at = xml.rfind(tag); at != std::string_view::npos && at >= from;
         at = at == 0 ? std::string_view::npos : xml.rfind(tag, at - 1)) {
        size_t p = at + tag.size();
        while (p < xml.size() && std::string_view(" \t\r\n").find(xml[p]) != std::string_view::npos) {
            ++p;
        }
        if (p < xml.size() && xml[p] == '>') {
            return std::pair{at, p + 1 - at};
        }
    }
    return std::nullopt;
}

std::atomic<SheetReading> g_reading{SheetReading::Scanner};
std::atomic<uint64_t> g_parts{0};
std::atomic<uint64_t> g_scanned{0};
std::atomic<uint64_t> g_scannedInflating{0};

}  // namespace

WorksheetPart::WorksheetPart(std::string xml, const Context& context) : m_xml(std::move(xml)) {
    Parse(context, nullptr);
}

WorksheetPart::WorksheetPart(InflatingPart& source, const Context& context) {
    Parse(context, &source);
}

void WorksheetPart::Parse(const Context& context, InflatingPart* source) {
    uint64_t size = source ? source->Size() : m_xml.size();
    if (size > UINT32_MAX) {
        throw Damage("the sheet part is too large");
    }
    bool unsorted = false;
    ++g_parts;
    ReserveCells(size);
    bool scanning = g_reading == SheetReading::Scanner;
    bool scanned = false;
    if (source) {
        scanned = scanning && size >= kSplitSize && ScanInflating(*source, context, unsorted);
        g_scannedInflating += scanned ? 1 : 0;
        m_xml = source->Take();
    }
    scanned = scanned || (scanning && Scan(context, unsorted));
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

// What Scan reads, read while the part is inflated: sheetData's content up to the last row that
// is there, again and again, then what is left in two halves side by side; the frame around
// sheetData last. Any failure leaves nothing read, for the part to be read whole.
bool WorksheetPart::ScanInflating(InflatingPart& source, const Context& context, bool& unsorted) {
    std::string_view all = source.Bytes();
    std::unique_ptr<SheetHead> head =
        HeadAsInflated<SheetHead>(source, [](const SheetHead& parsed) { return parsed.found; });
    if (!head) {
        return false;
    }
    size_t contentBegin = head->sheetData.startTagEnd;
    if (!head->found || all.substr(contentBegin - 2, 2) == "/>") {
        return false;
    }
    std::string prefix = head->sheetDataPrefix;
    auto scanAll = [&]() {
        m_prefix = prefix;  // as the frame's sheetData start tag sets it, before any cell
        Reader content(*this, context);
        content.EnterSheetData();
        std::optional<size_t> rest = ScanAsInflated(
            source, contentBegin, kScanStep,
            [&](size_t begin, size_t end) { return LastRowStart(all, begin, end, prefix); },
            [&](size_t begin, size_t end) { return ScanSheetContent(all, begin, end, head->bindings, content); });
        if (!rest) {
            return false;
        }
        size_t begin = *rest;
        std::optional<std::pair<size_t, size_t>> endTag = LastEndTag(all, begin, Qualified(prefix, "sheetData"));
        if (!endTag) {
            return false;
        }
        size_t contentEnd = endTag->first;
        // What is left, in two when it is worth a thread.
        size_t cut =
            contentEnd - begin >= kSplitSize / 2 ? RowCut(all, begin, contentEnd, prefix) : std::string_view::npos;
        WorksheetPart tail;
        bool tailScanned = false;
        bool tailUnsorted = false;
        std::exception_ptr tailFailure;
        std::thread worker;
        if (cut != std::string_view::npos) {
            tail.ReserveCells(contentEnd - cut);
            tail.m_prefix = prefix;
            worker = std::thread([&] {
                try {
                    Reader rest(tail, context, Reader::Piece::Tail);
                    rest.EnterSheetData();
                    tailScanned = ScanSheetContent(all, cut, contentEnd, head->bindings, rest);
                    if (tailScanned) {
                        rest.End("", contentEnd, endTag->second);
                    }
                    tailUnsorted = rest.unsorted;
                } catch (...) {
                    tailFailure = std::current_exception();
                }
            });
        }
        bool scanned = false;
        try {
            scanned = ScanSheetContent(all, begin, worker.joinable() ? cut : contentEnd, head->bindings, content);
            if (scanned && !worker.joinable()) {
                content.End("", contentEnd, endTag->second);
            }
        } catch (...) {
            if (worker.joinable()) {
                worker.join();
            }
            throw;
        }
        if (worker.joinable()) {
            worker.join();
        }
        if (!scanned) {
            return false;
        }
        unsorted = content.unsorted;
        bool merged = false;
        try {
            if (tailFailure) {
                std::rethrow_exception(tailFailure);
            }
            merged = tailScanned && MergeTail(std::move(tail), tailUnsorted, unsorted);
        } catch (const std::bad_alloc&) {
            throw;
        } catch (...) {
            // read on below
        }
        if (cut != std::string_view::npos && !merged) {
            // The second half does not read apart (its first row has no number, say): read on.
            if (!ScanSheetContent(all, cut, contentEnd, head->bindings, content)) {
                return false;
            }
            content.End("", contentEnd, endTag->second);
            unsorted = content.unsorted;
        }
        // Expat reads everything around sheetData's content, and so refuses what it would refuse
        // there; the prefix of the sheet's cells is what their first one set.
        std::string cellPrefix = m_prefix;
        Reader frame(*this, context, Reader::Piece::Head);
        ExpatSheetReader(frame).Parse({all.substr(0, contentBegin), all.substr(contentEnd)});
        frame.Finish();
        m_prefix = cellPrefix;
        return frame.sheetDataCount == 1;
    };
    try {
        if (scanAll()) {
            return true;
        }
    } catch (const std::bad_alloc&) {
        throw;
    } catch (...) {
        // Damage is told as expat's reading tells it.
    }
    ResetParsed();
    ReserveCells(all.size());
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
    return {g_parts, g_scanned, g_scannedInflating, PlainCellsRead()};
}

}  // namespace host::xlsx
