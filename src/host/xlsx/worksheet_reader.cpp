// Reading a worksheet part: one pass of the XML (two, side by side, for a large sheet) into the
// table of cells, rows and formula blocks, with each cell's byte span kept for the writer.
#include "host/xlsx/worksheet_part.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <stdexcept>
#include <thread>

#include "host/containers/zip/splice.h"
#include "host/xlsx/cell_ref.h"
#include "host/text/iso_date.h"
#include "host/xlsx/shared_strings.h"
#include "host/xlsx/worksheet_cell_flags.h"
#include "host/containers/zip/xml.h"

namespace host::xlsx {

namespace {

std::runtime_error Damage(const std::string& what) {
    return std::runtime_error(what);
}

// A sheet that cannot be read in two halves; it is read in one.
struct Unsplittable {};

// Sheets from this size on are read on two threads.
constexpr size_t kSplitSize = size_t{2} << 20;

// Finds the root and sheetData start tags, then stops.
class SheetHead : public XmlReader {
public:
    ElementSpan root;
    ElementSpan sheetData;
    std::string rootName;
    std::string sheetDataPrefix;
    bool found = false;

protected:
    void OnStart(const char* rawName, const char**) override {
        ++m_depth;
        XmlName name = XmlName::Split(rawName);
        if (m_depth == 1) {
            root = {EventOffset(), EventOffset() + EventLength(), 0};
            rootName = name.Qualified();
        } else if (m_depth == 2 && name.IsMain("sheetData")) {
            sheetData = {EventOffset(), EventOffset() + EventLength(), 0};
            sheetDataPrefix = std::string(name.prefix);
            found = true;
            Stop();
        }
    }
    void OnEnd(const char*) override { --m_depth; }

private:
    int m_depth = 0;
};

std::string_view Trim(std::string_view text) {
    while (!text.empty() &&
           (text.front() == ' ' || text.front() == '\t' || text.front() == '\n' || text.front() == '\r')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\n' || text.back() == '\r')) {
        text.remove_suffix(1);
    }
    return text;
}

std::optional<double> ParseNumber(std::string_view text) {
    text = Trim(text);
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
    }
    double value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

std::optional<uint64_t> ParseUnsigned(std::string_view text) {
    text = Trim(text);
    uint64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

}  // namespace

class WorksheetPart::Reader : public XmlReader {
public:
    // Which part of the document this reader sees: all of it, or (when a large sheet is read on
    // two threads) its first half closed off early, or its second half opened with copies of the
    // root and sheetData start tags that lie shift bytes before their place in the document.
    enum class Piece { Whole, Head, Tail };

    Reader(WorksheetPart& part, const Context& context, Piece piece = Piece::Whole, int64_t shift = 0)
        : m_part(part), m_context(context), m_piece(piece), m_shift(shift) {
        WantText(true);
    }

    bool unsorted = false;

protected:
    void OnNamespace(const char* prefix, const char* uri) override {
        m_pendingNamespaces += std::string(" xmlns") + (*prefix ? ":" : "") + prefix + "=\"";
        AppendEscapedAttribute(m_pendingNamespaces, uri);
        m_pendingNamespaces += '"';
    }

    void OnStart(const char* rawName, const char** attributes) override {
        ++m_depth;
        XmlName name = XmlName::Split(rawName);
        std::string namespaces;
        namespaces.swap(m_pendingNamespaces);
        if (m_depth == 1) {
            if (!name.IsMain("worksheet")) {
                Fail("the sheet part is not a worksheet");
            }
            m_part.m_rootPrefix = std::string(name.prefix);
        } else if (m_depth == 2) {
            if (name.IsMain("sheetData")) {
                m_inSheetData = true;
                m_sawSheetData = true;
                m_part.m_prefix = std::string(name.prefix);
                if (m_piece != Piece::Tail) {
                    m_part.m_sheetDataBegin = Offset32(EventOffset());
                    m_part.m_sheetDataStartTagEnd = Offset32(EventOffset() + EventLength());
                }
            } else if (name.IsMain("cols")) {
                m_inCols = true;
            }
        } else if (m_depth == 3 && m_inCols && name.IsMain("col")) {
            StartColumn(attributes);
        } else if (m_depth == 3 && m_inSheetData && name.IsMain("row")) {
            StartRow(attributes);
        } else if (m_depth == 4 && m_inRow && name.IsMain("c")) {
            StartCell(name, attributes, namespaces);
        } else if (m_depth == 5 && m_inCell) {
            if (name.IsMain("v")) {
                m_capture = Capture::Value;
                m_value.clear();
                m_hasValue = true;
            } else if (name.IsMain("f")) {
                StartFormula(attributes);
            } else if (name.IsMain("is")) {
                m_inInline = true;
                m_hasInline = true;
            }
        } else if (m_depth >= 6 && m_inInline) {
            if (name.IsMain("rPh")) {
                ++m_phonetic;
            } else if (name.IsMain("t") && m_phonetic == 0) {
                m_capture = Capture::Inline;
            }
        }
    }

    void OnEnd(const char* rawName) override {
        if (m_depth == 2 && m_inSheetData && m_piece == Piece::Head) {
            m_inSheetData = false;
        } else if (m_depth == 2 && m_inSheetData) {
            uint64_t length = EventLength();
            m_part.m_sheetDataEmpty = length == 0;
            m_part.m_sheetDataEndTagBegin = length == 0 ? m_part.m_sheetDataStartTagEnd : Offset32(EventOffset());
            m_inSheetData = false;
        } else if (m_depth == 2) {
            m_inCols = false;
        } else if (m_depth == 3 && m_inRow) {
            EndRow();
        } else if (m_depth == 4 && m_inCell) {
            EndCell();
        } else if (m_depth == 5 && m_inCell) {
            if (m_capture == Capture::Formula || m_inFormula) {
                uint64_t length = EventLength();
                m_formulaEnd = Offset32(length == 0 ? m_formulaStartTagEnd : EventOffset() + length);
                m_inFormula = false;
            }
            m_inInline = false;
            m_capture = Capture::None;
        } else if (m_depth >= 6 && m_inInline) {
            XmlName name = XmlName::Split(rawName);
            if (name.IsMain("rPh")) {
                --m_phonetic;
            } else if (name.IsMain("t")) {
                m_capture = Capture::None;
            }
        }
        --m_depth;
    }

    void OnText(std::string_view text) override {
        switch (m_capture) {
            case Capture::None:
                break;
            case Capture::Value:
                m_value += text;
                break;
            case Capture::Formula:
                m_formulaText += text;
                break;
            case Capture::Inline:
                m_inline += text;
                break;
        }
    }

public:
    void Finish() {
        if (m_depth != 0) {
            throw Damage("the sheet part ends early");
        }
        if (!m_sawSheetData) {
            m_part.m_sheetDataBegin = m_part.m_sheetDataStartTagEnd = m_part.m_sheetDataEndTagBegin = 0;
        }
    }

private:
    enum class Capture { None, Value, Formula, Inline };

    uint32_t Offset32(uint64_t offset) const {
        int64_t place = static_cast<int64_t>(offset) + m_shift;
        if (place < 0 || place > static_cast<int64_t>(UINT32_MAX)) {
            throw Damage("the sheet part is too large");
        }
        return static_cast<uint32_t>(place);
    }

    uint16_t Style(std::string_view text) const {
        std::optional<uint64_t> style = ParseUnsigned(text);
        if (!style || *style >= m_context.styles || *style > UINT16_MAX) {
            throw Damage("a cell refers to cell format " + std::string(text) + ", which the workbook does not have");
        }
        return static_cast<uint16_t>(*style);
    }

    void StartColumn(const char** attributes) {
        ColumnStyle column{0, 0, 0};
        for (const char** a = attributes; *a; a += 2) {
            std::string_view key = a[0];
            if (key == "min") {
                column.first = static_cast<uint32_t>(ParseUnsigned(a[1]).value_or(0));
            } else if (key == "max") {
                column.last = static_cast<uint32_t>(ParseUnsigned(a[1]).value_or(0));
            } else if (key == "style") {
                std::optional<uint64_t> style = ParseUnsigned(a[1]);
                column.style =
                    style && *style < m_context.styles && *style <= UINT16_MAX ? static_cast<uint16_t>(*style) : 0;
            }
        }
        if (column.style != 0) {
            m_part.m_columns.push_back(column);
        }
    }

    void StartRow(const char** attributes) {
        RowEntry row{};
        row.row = m_lastRow + 1;
        if (m_piece == Piece::Tail && m_part.m_rows.empty() && !HasAttribute(attributes, "r")) {
            throw Unsplittable();  // its number depends on the rows before it
        }
        for (const char** a = attributes; *a; a += 2) {
            std::string_view key = a[0];
            if (key == "r") {
                std::optional<uint64_t> number = ParseUnsigned(a[1]);
                if (!number || *number < 1 || *number > static_cast<uint64_t>(kMaxRows)) {
                    throw Damage("a row is numbered " + std::string(a[1]) + ", outside the sheet");
                }
                row.row = static_cast<uint32_t>(*number);
            } else if (key == "s") {
                std::optional<uint64_t> style = ParseUnsigned(a[1]);
                row.style =
                    style && *style < m_context.styles && *style <= UINT16_MAX ? static_cast<uint16_t>(*style) : 0;
            } else if (key == "customFormat") {
                row.customFormat = std::string_view(a[1]) == "1" || std::string_view(a[1]) == "true";
            }
        }
        if (row.row > static_cast<uint32_t>(kMaxRows)) {
            throw Damage("the sheet has more rows than a sheet can hold");
        }
        row.begin = Offset32(EventOffset());
        row.startTagEnd = Offset32(EventOffset() + EventLength());
        row.firstCell = static_cast<uint32_t>(m_part.m_cells.size());
        m_part.m_rows.push_back(row);
        m_inRow = true;
        m_nextColumn = 1;
    }

    void EndRow() {
        RowEntry& row = m_part.m_rows.back();
        uint64_t length = EventLength();
        row.endTagBegin = length == 0 ? row.startTagEnd : Offset32(EventOffset());
        row.selfClosed = length == 0;
        row.cellCount = static_cast<uint32_t>(m_part.m_cells.size()) - row.firstCell;
        m_lastRow = row.row;
        m_inRow = false;
    }

    void StartCell(const XmlName& name, const char** attributes, const std::string& namespaces) {
        CellEntry& cell = m_cell;
        cell = CellEntry{};
        cell.start = Offset32(EventOffset());
        m_cellStartTagEnd = EventOffset() + EventLength();
        cell.row = m_part.m_rows.back().row;
        cell.column = 0;
        m_type = Type::Number;
        m_typeText.clear();
        std::string extras = namespaces;
        for (const char** a = attributes; *a; a += 2) {
            const char* key = a[0];
            if (key[0] != '\0' && key[1] == '\0') {
                switch (key[0]) {
                    case 'r': {
                        std::optional<CellPosition> position = ParseCellRef(a[1]);
                        if (!position) {
                            throw Damage("a cell is at \"" + std::string(a[1]) + "\", which is not a cell of a sheet");
                        }
                        cell.row = static_cast<uint32_t>(position->row);
                        cell.column = static_cast<uint16_t>(position->column);
                        cell.flags |= kHasR;
                        continue;
                    }
                    case 's':
                        cell.style = Style(a[1]);
                        cell.flags |= kHasS;
                        continue;
                    case 't':
                        m_typeText = a[1];
                        m_type = TypeOf(m_typeText);
                        continue;
                    default:
                        break;
                }
            }
            std::string_view keyView(key);
            if (keyView == "cm" || keyView == "vm") {
                continue;  // metadata of the value or formula, which a number replaces
            }
            AppendAttribute(extras, key, a[1]);
        }
        if (cell.column == 0) {
            if (m_nextColumn > static_cast<uint32_t>(kMaxColumns)) {
                throw Damage("a row has more cells than a sheet has columns");
            }
            cell.column = static_cast<uint16_t>(m_nextColumn);
        }
        m_nextColumn = cell.column + 1u;
        if (m_part.m_cells.empty() && m_part.m_prefix != name.prefix) {
            m_part.m_prefix = std::string(name.prefix);
        }
        if (!extras.empty() || name.prefix != m_part.m_prefix) {
            cell.flags |= kExtras;
            m_extras = {std::string(name.prefix), std::move(extras)};
        }
        m_inCell = true;
        m_hasValue = false;
        m_hasInline = false;
        m_inline.clear();
        m_formulaKind = FormulaKind::None;
    }

    void StartFormula(const char** attributes) {
        m_cell.flags |= kFormula;
        m_part.m_hasFormulas = true;
        std::string_view type, ref;
        std::optional<uint64_t> si;
        m_formulaAttributes.clear();
        for (const char** a = attributes; *a; a += 2) {
            std::string_view key = a[0];
            if (key == "t") {
                type = a[1];
            } else if (key == "ref") {
                ref = a[1];
            } else if (key == "si") {
                si = ParseUnsigned(a[1]);
            }
            m_formulaAttributes.emplace_back(a[0], a[1]);
        }
        m_inFormula = true;
        m_formulaBegin = Offset32(EventOffset());
        m_formulaStartTagEnd = EventOffset() + EventLength();
        m_formulaEnd = 0;
        if (type == "shared") {
            if (!si || *si > UINT32_MAX) {
                throw Damage("a shared formula has no valid group number");
            }
            m_si = static_cast<uint32_t>(*si);
            if (!ref.empty()) {
                m_formulaRef = ParseRangeRef(ref);
                if (!m_formulaRef) {
                    throw Damage("a shared formula covers \"" + std::string(ref) + "\", which is not a range");
                }
                m_formulaKind = FormulaKind::SharedMaster;
                m_capture = Capture::Formula;
                m_formulaText.clear();
            } else {
                m_formulaKind = FormulaKind::SharedFollower;
            }
        } else if (type == "array" || type == "dataTable") {
            m_formulaRef = ParseRangeRef(ref);
            if (!m_formulaRef) {
                throw Damage("an array formula or data table covers \"" + std::string(ref) +
                             "\", which is not a range");
            }
            m_formulaKind = FormulaKind::Block;
        }
    }

    void EndCell() {
        CellEntry& cell = m_cell;
        uint64_t length = EventLength();
        uint64_t end = length == 0 ? m_cellStartTagEnd : EventOffset() + length;
        cell.length = Offset32(end) - cell.start;
        DecodeValue(cell);
        uint32_t index = static_cast<uint32_t>(m_part.m_cells.size());
        if (index == UINT32_MAX) {
            throw Damage("the sheet has too many cells");
        }
        if (m_hasLast && (cell.row < m_lastCellRow || (cell.row == m_lastCellRow && cell.column <= m_lastCellColumn))) {
            unsorted = true;
        }
        m_hasLast = true;
        m_lastCellRow = cell.row;
        m_lastCellColumn = cell.column;
        switch (m_formulaKind) {
            case FormulaKind::SharedMaster: {
                cell.flags |= kSharedMaster;
                SharedGroup group{index, *m_formulaRef, m_formulaText, m_formulaAttributes};
                m_part.m_groups[m_si] = std::move(group);
                break;
            }
            case FormulaKind::SharedFollower:
                cell.flags |= kSharedFollower;
                m_part.m_followers.push_back({index, m_si, m_formulaBegin, m_formulaEnd});
                break;
            case FormulaKind::Block:
                m_part.m_blocks.push_back({*m_formulaRef, index});
                break;
            case FormulaKind::None:
                break;
        }
        if (cell.flags & kExtras) {
            m_part.m_extras[index] = std::move(m_extras);
        }
        m_part.m_cells.push_back(cell);
        m_inCell = false;
        m_capture = Capture::None;
    }

    uint32_t AddText(std::string text) {
        m_part.m_texts.push_back(std::move(text));
        return static_cast<uint32_t>(m_part.m_texts.size() - 1);
    }

    void DecodeValue(CellEntry& cell) {
        auto where = [&cell] { return " in cell " + CellRefText(static_cast<int32_t>(cell.row), cell.column); };
        if (m_hasValue && m_type != Type::FormulaString && m_type != Type::InlineString && Trim(m_value).empty()) {
            m_hasValue = false;  // <v/> holds nothing, whatever the type says
        }
        if (m_type == Type::Number) {
            if (m_hasValue) {
                std::optional<double> number = ParseNumber(m_value);
                if (!number) {
                    throw Damage("\"" + m_value.substr(0, 40) + "\"" + where() + " is not a number");
                }
                cell.kind = CellKind::Number;
                cell.number = *number;
            }
        } else if (m_type == Type::SharedString) {
            if (m_hasValue) {
                std::optional<uint64_t> item = ParseUnsigned(m_value);
                if (!item || *item >= m_context.sharedStrings) {
                    throw Damage("the text" + where() + " refers to shared string " + m_value.substr(0, 20) +
                                 ", past the end of the shared strings");
                }
                cell.kind = CellKind::SharedString;
                cell.aux = static_cast<uint32_t>(*item);
            }
        } else if (m_type == Type::InlineString) {
            if (m_hasInline || m_hasValue) {
                cell.kind = CellKind::InlineString;
                cell.aux = AddText(DecodeEscapes(m_hasInline ? m_inline : m_value));
            }
        } else if (m_type == Type::FormulaString) {
            if (m_hasValue) {
                cell.kind = CellKind::FormulaString;
                cell.aux = AddText(DecodeEscapes(m_value));
            }
        } else if (m_type == Type::Boolean) {
            if (m_hasValue) {
                std::string_view value = Trim(m_value);
                if (value != "0" && value != "1" && value != "true" && value != "false") {
                    throw Damage("\"" + m_value.substr(0, 40) + "\"" + where() + " is not a boolean");
                }
                cell.kind = CellKind::Boolean;
                cell.aux = value == "1" || value == "true";
            }
        } else if (m_type == Type::Error) {
            if (m_hasValue) {
                cell.kind = CellKind::Error;
                cell.aux = AddText(std::string(Trim(m_value)));
            }
        } else if (m_type == Type::Date) {
            if (m_hasValue) {
                std::optional<double> serial = IsoDateSerial(Trim(m_value), m_context.date1904);
                if (!serial) {
                    throw Damage("\"" + m_value.substr(0, 40) + "\"" + where() + " is not a date");
                }
                cell.kind = CellKind::Date;
                cell.number = *serial;
            }
        } else {
            throw Damage("the cell type \"" + m_typeText.substr(0, 20) + "\"" + where() + " is unknown");
        }
    }

    enum class FormulaKind { None, SharedMaster, SharedFollower, Block };

    static bool HasAttribute(const char** attributes, std::string_view name) {
        for (const char** a = attributes; *a; a += 2) {
            if (name == a[0]) {
                return true;
            }
        }
        return false;
    }

    WorksheetPart& m_part;
    const Context& m_context;
    Piece m_piece;
    int64_t m_shift;
    int m_depth = 0;
    bool m_inSheetData = false;
    bool m_sawSheetData = false;
    bool m_inCols = false;
    bool m_inRow = false;
    bool m_inCell = false;
    bool m_inInline = false;
    bool m_inFormula = false;
    int m_phonetic = 0;
    Capture m_capture = Capture::None;
    uint32_t m_lastRow = 0;
    uint32_t m_nextColumn = 1;
    bool m_hasLast = false;
    uint32_t m_lastCellRow = 0;
    uint32_t m_lastCellColumn = 0;
    std::string m_pendingNamespaces;

    CellEntry m_cell{};
    uint64_t m_cellStartTagEnd = 0;
    enum class Type { Number, SharedString, InlineString, FormulaString, Boolean, Error, Date, Unknown };
    static Type TypeOf(std::string_view text) {
        if (text == "n") {
            return Type::Number;
        }
        if (text == "s") {
            return Type::SharedString;
        }
        if (text == "str") {
            return Type::FormulaString;
        }
        if (text == "inlineStr") {
            return Type::InlineString;
        }
        if (text == "b") {
            return Type::Boolean;
        }
        if (text == "e") {
            return Type::Error;
        }
        if (text == "d") {
            return Type::Date;
        }
        return Type::Unknown;
    }
    Type m_type = Type::Number;
    std::string m_typeText;
    std::string m_value;
    bool m_hasValue = false;
    std::string m_inline;
    bool m_hasInline = false;
    CellExtras m_extras;

    FormulaKind m_formulaKind = FormulaKind::None;
    std::string m_formulaText;
    std::optional<Rect> m_formulaRef;
    std::vector<std::pair<std::string, std::string>> m_formulaAttributes;
    uint32_t m_si = 0;
    uint32_t m_formulaBegin = 0;
    uint64_t m_formulaStartTagEnd = 0;
    uint32_t m_formulaEnd = 0;
};

WorksheetPart::WorksheetPart(std::string xml, const Context& context) : m_xml(std::move(xml)) {
    if (m_xml.size() > UINT32_MAX) {
        throw Damage("the sheet part is too large");
    }
    bool unsorted = false;
    ReserveCells(m_xml.size());
    if (m_xml.size() < kSplitSize || !ParseInTwo(context, unsorted)) {
        ReserveCells(m_xml.size());
        Reader reader(*this, context);
        reader.Parse(m_xml);
        reader.Finish();
        unsorted = reader.unsorted;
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
    // Cut at a row start tag near the middle: "<" cannot occur in text or attribute values, and a
    // cut inside a comment or CDATA section makes the first half fail, which falls back.
    std::string row = "<" + Qualified(head.sheetDataPrefix, "row");
    size_t middle = head.sheetData.startTagEnd + (m_xml.size() - head.sheetData.startTagEnd) / 2;
    size_t cut = m_xml.find(row, middle);
    while (cut != std::string::npos && cut + row.size() < m_xml.size() &&
           std::string_view(" \t\r\n>/").find(m_xml[cut + row.size()]) == std::string_view::npos) {
        cut = m_xml.find(row, cut + 1);
    }
    if (cut == std::string::npos || cut + row.size() >= m_xml.size()) {
        return false;
    }
    std::string_view all(m_xml);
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
            reader.Parse({opening, all.substr(cut)});
            reader.Finish();
            tailUnsorted = reader.unsorted;
        } catch (...) {
            tailFailure = std::current_exception();
        }
    });
    bool headParsed = true;
    try {
        Reader reader(*this, context, Reader::Piece::Head);
        reader.Parse({all.substr(0, cut), closing});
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
    MergeTail(std::move(tail), tailUnsorted, unsorted);
    return true;
}

void WorksheetPart::MergeTail(WorksheetPart&& tail, bool tailUnsorted, bool& unsorted) {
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

}  // namespace host::xlsx
