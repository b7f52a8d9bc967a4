// Reading content.xml: tables, their columns' default styles, rows and cells with their repeat
// counts and byte ranges, value types and values, formulas, covered cells and matrix formulas.
#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <unordered_map>

#include "host/containers/zip/inflating_head.h"
#include "host/containers/zip/inflating_part.h"
#include "host/containers/zip/inflating_scan.h"
#include "host/containers/zip/xml.h"
#include "host/files/side_by_side.h"
#include "host/ods/cell_values.h"
#include "host/ods/content_cuts.h"
#include "host/ods/content_part.h"
#include "host/ods/content_reading.h"
#include "host/ods/content_scanner.h"
#include "host/ods/odf_namespaces.h"
#include "host/ods/odf_values.h"

namespace host::ods {

namespace {

ValueType TypeNamed(std::string_view name) {
    if (name == "float")
        return ValueType::Float;
    if (name == "percentage")
        return ValueType::Percentage;
    if (name == "currency")
        return ValueType::Currency;
    if (name == "date")
        return ValueType::Date;
    if (name == "time")
        return ValueType::Time;
    if (name == "boolean")
        return ValueType::Boolean;
    if (name == "string")
        return ValueType::String;
    return ValueType::None;
}

}  // namespace

// Reads the part from expat's events, or from the content scanner's, which are the same.
class ContentPart::Reader : public XmlReader, private ContentEvents {
public:
    // One of two halves read side by side (ParseInTwo): the head ends at cut, where the tail
    // begins, whose offsets count from base on. A null date set from nullDateFrom on would have
    // to be known to both.
    struct Half {
        uint64_t cut = UINT64_MAX;
        uint64_t base = 0;
        uint64_t nullDateFrom = UINT64_MAX;
    };

    explicit Reader(ContentPart& part) : XmlReader(Names::AsWritten), m_part(part) {}
    Reader(ContentPart& part, const Half& half) : XmlReader(Names::AsWritten), m_part(part), m_half(half) {}

    // Reads the pieces with the content scanner; false when it declines them.
    bool Scan(std::initializer_list<std::string_view> pieces) {
        ContentScanner scanner(*this);
        m_scanner = &scanner;
        bool scanned = scanner.Scan(pieces);
        m_scanner = nullptr;
        return scanned;
    }

    // Reads the document's next piece with a scanner kept from one call to the next (see
    // ContentScanner::ScanNext); last says the document must end with it.
    bool ScanNext(std::string_view piece, bool last) {
        if (!m_ownScanner) {
            m_ownScanner = std::make_unique<ContentScanner>(static_cast<ContentEvents&>(*this));
            m_scanner = m_ownScanner.get();
        }
        return m_ownScanner->ScanNext(piece) && (!last || m_ownScanner->Finished());
    }

    // A head read with a cut to come (Half::cut kCutToCome) learns where it is.
    static constexpr uint64_t kCutToCome = UINT64_MAX - 1;
    void CutAt(uint64_t cut) { m_half.cut = cut; }

    // Reads as read(), then notes in halves what this reader, half number half, found; a half
    // that fails is noted unread, to be read again in one piece, which reports the damage.
    template <typename Read>
    void ReadHalf(size_t half, Halves& halves, Read&& read) {
        try {
            if (!read()) {
                return;
            }
            if (half == 0) {
                halves.openAtCut = m_openAtCut;
            }
            halves.present[half] = m_present;
            halves.late[half] = m_lateNullDate;
            halves.parsed[half] = true;
        } catch (const std::bad_alloc&) {
            throw;
        } catch (const std::exception&) {
            // Damage is reported (and an odd cut undone) by reading the part in one piece.
        }
    }

protected:
    void OnNamespace(const char* prefix, const char* uri) override { m_part.Bind({prefix, uri, m_depth > 0}); }

    void OnStart(const char* raw, const char** attributes) override {
        ++m_depth;
        uint64_t offset = Offset();
        uint64_t length = EventLength();
        if (offset + length > UINT32_MAX) {
            throw Damage("content.xml is larger than 4 GB");
        }
        if (m_half.cut != UINT64_MAX) {
            m_open.emplace_back(offset, offset + length);
        }
        XmlName name = ElementName(raw);
        if (m_cellDepth) {
            InCell(name, attributes, offset);
            return;
        }
        if (name.uri != kTableNs) {
            return;
        }
        if (name.local == "table" && !m_inTable) {
            StartTable(attributes);
        } else if (!m_inTable) {
            if (name.local == "null-date") {
                m_lateNullDate = m_lateNullDate || offset >= m_half.nullDateFrom;
                for (const char** a = attributes; *a; a += 2) {
                    if (AttributeName(a[0]).local == "date-value") {
                        m_part.m_nullDate = a[1];
                    }
                }
            }
        } else if (name.local == "table-column") {
            StartColumn(attributes);
        } else if (name.local == "table-row" && !m_rowDepth) {
            StartRow(attributes, offset, length);
        } else if ((name.local == "table-cell" || name.local == "covered-table-cell") && m_rowDepth &&
                   m_depth == m_rowDepth + 1) {
            StartCell(name.local == "covered-table-cell", attributes, offset, length);
        }
    }

    void OnEnd(const char* raw) override {
        uint64_t end = EventLength() ? Offset() + EventLength() : m_lastStartEnd;
        if (m_half.cut != UINT64_MAX) {
            if (m_openAtCut.empty() && Offset() >= m_half.cut) {
                m_openAtCut = m_open;
            }
            m_open.pop_back();
        }
        if (m_cellDepth) {
            if (m_depth == m_cellDepth) {
                EndCell(end);
            } else if (m_depth == m_cellDepth + 1 && m_inParagraph) {
                m_inParagraph = false;
                m_cell.textEnd = static_cast<uint32_t>(end - m_cell.start);
                WantText(false);
            }
        } else if (m_rowDepth && m_depth == m_rowDepth) {
            EndRow(end);
        } else if (m_inTable && m_depth == m_tableDepth) {
            TableEntry& table = m_part.m_tables.back();
            if (table.rowCount == 0) {
                table.appendAt = static_cast<uint32_t>(Offset());
            }
            m_inTable = false;
        }
        (void)raw;
        --m_depth;
    }

    void OnText(std::string_view text) override {
        if (m_collect) {
            m_text += text;
        }
    }

private:
    void Start(const char* name, const char** attributes) override { OnStart(name, attributes); }
    void End(const char* name) override { OnEnd(name); }
    void Text(std::string_view text) override { OnText(text); }
    void Namespace(const char* prefix, const char* uri) override { OnNamespace(prefix, uri); }

    // Whichever of the two is reading.
    XmlName ElementName(const char* raw) const {
        return m_scanner ? m_scanner->ElementName(raw) : XmlReader::ElementName(raw);
    }
    XmlName AttributeName(const char* raw) const {
        return m_scanner ? m_scanner->AttributeName(raw) : XmlReader::AttributeName(raw);
    }
    uint64_t EventOffset() const { return m_scanner ? m_scanner->EventOffset() : XmlReader::EventOffset(); }
    uint64_t EventLength() const { return m_scanner ? m_scanner->EventLength() : XmlReader::EventLength(); }
    void WantText(bool want) { m_scanner ? m_scanner->WantText(want) : XmlReader::WantText(want); }

    uint64_t Offset() const { return EventOffset() + m_half.base; }

    void StartTable(const char** attributes) {
        TableEntry table;
        for (const char** a = attributes; *a; a += 2) {
            XmlName attribute = AttributeName(a[0]);
            if (attribute.local == "name") {
                table.name = a[1];
            } else if (attribute.local == "style-name") {
                table.styleName = a[1];
            }
        }
        table.firstRow = static_cast<uint32_t>(m_part.m_rows.size());
        m_part.m_tables.push_back(std::move(table));
        m_inTable = true;
        m_tableDepth = m_depth;
        m_nextRow = 1;
        m_nextColumn = 1;
    }

    void StartColumn(const char** attributes) {
        uint64_t repeat = 1;
        uint32_t style = 0;
        for (const char** a = attributes; *a; a += 2) {
            XmlName attribute = AttributeName(a[0]);
            if (attribute.local == "number-columns-repeated") {
                repeat = Repeat(a, Counted::Column);
            } else if (attribute.local == "default-cell-style-name") {
                style = Intern(a[1]);
            }
        }
        if (style && m_nextColumn <= kMaxColumns) {
            uint64_t last = std::min<uint64_t>(m_nextColumn + repeat - 1, kMaxColumns);
            m_part.m_tables.back().columns.push_back(
                {static_cast<uint32_t>(m_nextColumn), static_cast<uint32_t>(last), style});
        }
        m_nextColumn += repeat;
    }

    void StartRow(const char** attributes, uint64_t offset, uint64_t length) {
        RowRun row{};
        uint64_t repeat = 1;
        for (const char** a = attributes; *a; a += 2) {
            XmlName attribute = AttributeName(a[0]);
            if (attribute.uri != kTableNs) {
                continue;
            }
            if (attribute.local == "number-rows-repeated") {
                repeat = Repeat(a, Counted::Row);
            } else if (attribute.local == "default-cell-style-name") {
                row.defaultStyle = Intern(a[1]);
            }
        }
        row.start = static_cast<uint32_t>(offset);
        row.tagLength = static_cast<uint32_t>(length);
        row.row = static_cast<uint32_t>(std::min<uint64_t>(m_nextRow, UINT32_MAX));
        row.rows = static_cast<uint32_t>(repeat);
        row.firstCell = static_cast<uint32_t>(m_part.m_cells.size());
        m_row = row;
        m_rowRepeat = repeat;
        m_rowDepth = m_depth;
        m_nextColumn = 1;
        m_lastStartEnd = offset + length;
    }

    void EndRow(uint64_t end) {
        m_row.length = static_cast<uint32_t>(end - m_row.start);
        m_row.cellCount = static_cast<uint32_t>(m_part.m_cells.size() - m_row.firstCell);
        TableEntry& table = m_part.m_tables.back();
        if (m_nextRow <= kMaxRows) {
            m_part.m_rows.push_back(m_row);
            ++table.rowCount;
        }
        table.appendAt = static_cast<uint32_t>(end);
        m_nextRow += m_rowRepeat;
        table.nextRow = m_nextRow;
        m_rowDepth = 0;
    }

    void StartCell(bool covered, const char** attributes, uint64_t offset, uint64_t length) {
        m_cell = CellRun{};
        m_cell.start = static_cast<uint32_t>(offset);
        m_cell.tagLength = static_cast<uint32_t>(length);
        m_cell.flags = covered ? kCovered : 0;
        m_cell.row = static_cast<uint32_t>(m_part.m_rows.size());
        m_cellRepeat = 1;
        m_hasStringValue = false;
        m_text.clear();
        m_paragraphs = 0;
        uint64_t matrixRows = 0;
        uint64_t matrixColumns = 0;
        CellValues::Attributes values{};
        bool error = false;
        for (const char** a = attributes; *a; a += 2) {
            XmlName attribute = AttributeName(a[0]);
            std::string_view local = attribute.local;
            if (attribute.uri == kTableNs) {
                if (local == "number-columns-repeated") {
                    m_cellRepeat = Repeat(a, Counted::Cell);
                } else if (local == "style-name") {
                    m_cell.style = Intern(a[1]);
                } else if (local == "formula") {
                    m_cell.flags |= kFormula;
                    m_part.m_hasFormulas = true;
                } else if (local == "number-matrix-rows-spanned") {
                    matrixRows = Repeat(a, Counted::Cell);
                } else if (local == "number-matrix-columns-spanned") {
                    matrixColumns = Repeat(a, Counted::Cell);
                }
            } else if (attribute.uri == kOfficeNs) {
                if (local == "value-type") {
                    m_cell.type = TypeNamed(a[1]);
                } else if (local == "value") {
                    values[CellValues::kNumber] = a;
                } else if (local == "date-value") {
                    values[CellValues::kDate] = a;
                } else if (local == "time-value") {
                    values[CellValues::kTime] = a;
                } else if (local == "boolean-value") {
                    values[CellValues::kBoolean] = a;
                } else if (local == "string-value") {
                    m_hasStringValue = true;
                    m_text = a[1];
                }
            } else if (attribute.uri == kCalcextNs && local == "value-type" && std::strcmp(a[1], "error") == 0) {
                error = true;
            }
        }
        if (error) {
            // The value of an error is its text; what the writer put as a number or text beside it is none.
            m_cell.type = ValueType::Error;
            m_hasStringValue = false;
            m_text.clear();
        } else if (std::optional<double> number =
                       m_values.Read(m_cell.type, values, [this] { return OnTheSheet() + Cell(); })) {
            m_cell.number = *number;
        }
        // Only a text cell's paragraphs are its value: a number's are the writer's rendering.
        // Some writers store a formula's cached error as the number 0 beside its text: the text decides.
        m_maybeError = (m_cell.flags & kFormula) && m_cell.type == ValueType::Float;
        m_wantText =
            m_maybeError || (!m_hasStringValue && (m_cell.type == ValueType::None || m_cell.type == ValueType::String ||
                                                   m_cell.type == ValueType::Error));
        if (matrixRows * matrixColumns > 1) {
            m_cell.flags |= kMatrix;
            int32_t row = static_cast<int32_t>(std::min<uint64_t>(m_nextRow, kMaxRows));
            int32_t column = static_cast<int32_t>(std::min<uint64_t>(m_nextColumn, kMaxColumns));
            m_part.m_tables.back().matrices.push_back(
                {row, column, static_cast<int32_t>(std::min<uint64_t>(row + matrixRows - 1, kMaxRows)),
                 static_cast<int32_t>(std::min<uint64_t>(column + matrixColumns - 1, kMaxColumns))});
        }
        m_cellDepth = m_depth;
        m_lastStartEnd = offset + length;
    }

    void InCell(const XmlName& name, const char** attributes, uint64_t offset) {
        m_lastStartEnd = offset + EventLength();
        if (m_depth == m_cellDepth + 1 && name.uri == kTextNs && name.local == "p") {
            if (m_paragraphs++ == 0) {
                m_cell.textBegin = static_cast<uint32_t>(offset - m_cell.start);
            } else if (m_wantText) {
                m_text += '\n';
            }
            m_inParagraph = true;
            m_collect = m_wantText;
            WantText(m_collect);
            return;
        }
        if (!m_inParagraph || !m_collect || name.uri != kTextNs) {
            return;
        }
        if (name.local == "s") {
            uint64_t count = 1;
            for (const char** a = attributes; *a; a += 2) {
                if (AttributeName(a[0]).local == "c") {
                    count = std::min<uint64_t>(Repeat(a, Counted::Text), 1024);
                }
            }
            m_text.append(count, ' ');
        } else if (name.local == "tab") {
            m_text += '\t';
        } else if (name.local == "line-break") {
            m_text += '\n';
        }
    }

    void EndCell(uint64_t end) {
        m_cellDepth = 0;
        m_collect = false;
        WantText(false);
        if (m_maybeError && IsErrorText(m_text)) {
            m_cell.type = ValueType::Error;
        }
        m_cell.length = static_cast<uint32_t>(end - m_cell.start);
        if (m_cell.type == ValueType::None && m_paragraphs > 0) {
            m_cell.type = ValueType::String;
        }
        if (m_cell.type != ValueType::None) {
            m_cell.flags |= kPresent;
        }
        if (m_cell.type == ValueType::String || m_cell.type == ValueType::Error) {
            m_cell.text = static_cast<uint32_t>(m_part.m_texts.size());
            m_part.m_texts.push_back(std::move(m_text));
            m_text.clear();
        }
        uint64_t lastColumn = m_nextColumn + m_cellRepeat - 1;
        if (m_cell.flags & kPresent) {
            uint64_t lastRow = m_nextRow + m_rowRepeat - 1;
            if (lastColumn > kMaxColumns || lastRow > kMaxRows) {
                throw TooManyCells("the table \"" + m_part.m_tables.back().name +
                                   "\" has values past the sheet's last row (1048576) or column (16384)");
            }
            m_present += m_cellRepeat * m_rowRepeat;
            if (m_present > kMaxPresentCells) {
                throw TooManyCells("its repeated cells stand for more than " + std::to_string(kMaxPresentCells) +
                                   " values");
            }
            m_row.present = true;
            if (m_cellRepeat > 1 || m_rowRepeat > 1) {
                m_part.m_tables.back().repeatedValues = true;
            }
        }
        if (m_nextColumn <= kMaxColumns && m_nextRow <= kMaxRows) {
            m_cell.column = static_cast<uint32_t>(m_nextColumn);
            m_cell.columns = static_cast<uint32_t>(m_cellRepeat);
            m_part.m_cells.push_back(m_cell);
        }
        m_nextColumn = lastColumn + 1;
    }

    enum class Counted { Column, Row, Cell, Text };
    // A repeat or span count; a is the attribute as written.
    uint64_t Repeat(const char** a, Counted counted) const {
        return CellValues::Count(a, [this, counted] {
            std::string whose = counted == Counted::Column ? "the column " + ColumnName(m_nextColumn)
                                : counted == Counted::Row  ? "the row " + std::to_string(m_nextRow)
                                                           : Cell();
            return OnTheSheet() + (counted == Counted::Text ? "the text of " : "") + whose;
        });
    }

    std::string OnTheSheet() const { return "on the sheet \"" + m_part.m_tables.back().name + "\", "; }
    // The cell being read, as "the cell B3".
    std::string Cell() const { return "the cell " + ColumnName(m_nextColumn) + std::to_string(m_nextRow); }

    static std::string ColumnName(uint64_t column) {
        return column <= kMaxColumns ? ColumnLetters(static_cast<int32_t>(column)) : "number " + std::to_string(column);
    }

    uint32_t Intern(const char* name) {
        auto [found, added] = m_styleIndex.try_emplace(name, static_cast<uint32_t>(m_part.m_styleNames.size()));
        if (added) {
            m_part.m_styleNames.emplace_back(name);
        }
        return found->second;
    }

    ContentPart& m_part;
    std::unique_ptr<ContentScanner> m_ownScanner;
    ContentScanner* m_scanner = nullptr;
    Half m_half;
    std::vector<std::pair<uint64_t, uint64_t>> m_open;  // the head's open elements
    std::vector<std::pair<uint64_t, uint64_t>> m_openAtCut;
    bool m_lateNullDate = false;
    std::unordered_map<std::string, uint32_t> m_styleIndex;
    int m_depth = 0;
    int m_tableDepth = 0;
    int m_rowDepth = 0;
    int m_cellDepth = 0;
    bool m_inTable = false;
    bool m_inParagraph = false;
    bool m_collect = false;
    bool m_hasStringValue = false;
    bool m_wantText = false;
    bool m_maybeError = false;  // a formula's number whose text may be an error's
    int m_paragraphs = 0;
    uint64_t m_nextRow = 1;
    uint64_t m_nextColumn = 1;
    uint64_t m_rowRepeat = 1;
    uint64_t m_cellRepeat = 1;
    uint64_t m_present = 0;
    uint64_t m_lastStartEnd = 0;
    RowRun m_row{};
    CellRun m_cell{};
    std::string m_text;
    CellValues m_values{m_part.m_nullDate};
};

namespace {

std::atomic<ContentReading> g_reading{ContentReading::Scanner};
std::atomic<uint64_t> g_parts{0};
std::atomic<uint64_t> g_scanned{0};
std::atomic<uint64_t> g_scannedInflating{0};

}  // namespace

ContentPart::ContentPart(std::string xml) : m_xml(std::move(xml)) {
    ++g_parts;
    Read();
}

ContentPart::ContentPart(InflatingPart& source) {
    ++g_parts;
    bool scanned = g_reading == ContentReading::Scanner && source.Size() >= kSplitSize && ScanInflating(source);
    m_xml = source.Take();
    if (scanned) {
        ++g_scanned;
        ++g_scannedInflating;
        m_used.resize(m_tables.size());
    } else {
        Read();
    }
}

void ContentPart::Read() {
    ReserveCells(m_xml.size());
    if (g_reading == ContentReading::Scanner && Scan()) {
        ++g_scanned;
    } else if (m_xml.size() < kSplitSize || !ParseInTwo(false)) {
        ResetParsed();
        ReserveCells(m_xml.size());
        Reader reader(*this);
        reader.Parse(m_xml);
    }
    m_used.resize(m_tables.size());
}

bool ContentPart::Scan() {
    // A large part the scanner does not read in halves goes to expat straight away: what the
    // scanner declines in a half it declines whole, and a cut that fails fails expat's halves too.
    bool scanned = false;
    if (m_xml.size() >= kSplitSize) {
        scanned = ParseInTwo(true);
    } else {
        try {
            Reader reader(*this);
            scanned = reader.Scan({m_xml});
        } catch (const std::bad_alloc&) {
            throw;
        } catch (...) {
            // Damage is told as expat's reading tells it.
        }
    }
    if (!scanned) {
        ResetParsed();
        ReserveCells(m_xml.size());
    }
    return scanned;
}

bool ContentPart::ParseInTwo(bool scan) {
    ContentHead head;
    try {
        head.Parse(m_xml);
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception&) {
        return false;
    }
    const std::string_view all(m_xml);
    std::optional<Frame> frame = FrameOf(head, all);
    if (!frame) {
        return false;
    }
    // Cut near the middle. The head is closed and the tail opened by the frame.
    size_t cut = RowStartFrom(all, head.row, std::max<size_t>(head.firstRow, m_xml.size() / 2));
    if (cut == std::string_view::npos || frame->opening.size() > cut) {
        return false;
    }
    ContentPart tail;
    tail.m_nullDate = head.nullDate;
    tail.ReserveCells(m_xml.size() - cut);
    const Reader::Half halves[] = {{cut, 0, head.firstRow}, {UINT64_MAX, cut - frame->opening.size(), 0}};
    Halves read;
    SideBySide(2, [&](size_t half) {
        Reader reader(half == 0 ? *this : tail, halves[half]);
        reader.ReadHalf(half, read, [&] {
            auto pieces = half == 0 ? std::array<std::string_view, 2>{all.substr(0, cut), frame->closing}
                                    : std::array<std::string_view, 2>{frame->opening, all.substr(cut)};
            if (!scan) {
                reader.Parse({pieces[0], pieces[1]});
                return true;
            }
            return reader.Scan({pieces[0], pieces[1]});
        });
    });
    return read.Join(head, *frame, all) && MergeTail(std::move(tail));
}

// What Scan reads, read while the part is inflated: the head from ever more of it, then the
// content up to the last tag start that is there, again and again, then what is left in two
// halves side by side. Any failure leaves nothing read, for the part to be read whole.
bool ContentPart::ScanInflating(InflatingPart& source) {
    const std::string_view all = source.Bytes();
    std::unique_ptr<ContentHead> head =
        HeadAsInflated<ContentHead>(source, [](const ContentHead& parsed) { return !parsed.row.empty(); });
    if (!head) {
        return false;
    }
    std::optional<Frame> frame = FrameOf(*head, all);
    if (!frame) {
        return false;
    }
    ReserveCells(all.size());
    auto scanAll = [&] {
        Reader reader(*this, Reader::Half{Reader::kCutToCome, 0, head->firstRow});
        std::optional<size_t> rest = ScanAsInflated(
            source, 0, kScanStep,
            [&](size_t begin, size_t end) {
                size_t at = all.substr(begin, end - begin).rfind('<');
                return at == std::string_view::npos ? at : begin + at;
            },
            [&](size_t begin, size_t end) { return reader.ScanNext(all.substr(begin, end - begin), false); });
        if (!rest) {
            return false;  // it does not inflate (which Take tells), or the scanner declines it
        }
        size_t begin = *rest;
        // What is left, in two when it is worth a thread.
        size_t cut =
            all.size() - begin >= kSplitSize / 2
                ? RowStartFrom(all, head->row, std::max<size_t>(head->firstRow, begin + (all.size() - begin) / 2))
                : std::string_view::npos;
        if (cut == std::string_view::npos) {
            return reader.ScanNext(all.substr(begin), true);
        }
        if (frame->opening.size() > cut) {
            return false;
        }
        reader.CutAt(cut);
        ContentPart tail;
        tail.m_nullDate = head->nullDate;
        tail.ReserveCells(all.size() - cut);
        Halves read;
        SideBySide(2, [&](size_t half) {
            if (half == 0) {
                reader.ReadHalf(0, read, [&] {
                    return reader.ScanNext(all.substr(begin, cut - begin), false) &&
                           reader.ScanNext(frame->closing, true);
                });
                return;
            }
            Reader rest(tail, Reader::Half{UINT64_MAX, cut - frame->opening.size(), 0});
            rest.ReadHalf(1, read, [&] { return rest.Scan({frame->opening, all.substr(cut)}); });
        });
        return read.Join(*head, *frame, all) && MergeTail(std::move(tail));
    };
    bool scanned = false;
    try {
        scanned = scanAll();
    } catch (const std::bad_alloc&) {
        throw;
    } catch (...) {
        // Damage is told as expat's reading tells it.
    }
    if (!scanned) {
        ResetParsed();
    }
    return scanned;
}

void SetContentReading(ContentReading reading) {
    g_reading = reading;
}

ContentReadingCounts ContentCounts() {
    return {g_parts, g_scanned, g_scannedInflating};
}

}  // namespace host::ods
