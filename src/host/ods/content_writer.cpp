// Writing content.xml back: the rows that hold changed or added cells are written anew, every
// other byte is kept. In a changed row a run of repeated cells is split around the changes (the
// cells outside them keep their markup, with a smaller repeat count), and a repeated row is split
// into the rows before, the changed ones and the rows after.
#include <algorithm>
#include <charconv>
#include <functional>

#include "host/number_text.h"
#include "host/ods/content_part.h"
#include "host/splice.h"
#include "host/xml.h"

namespace host::ods {

namespace {

constexpr std::string_view kOfficeNs = "urn:oasis:names:tc:opendocument:xmlns:office:1.0";
constexpr std::string_view kTableNs = "urn:oasis:names:tc:opendocument:xmlns:table:1.0";
constexpr std::string_view kTextNs = "urn:oasis:names:tc:opendocument:xmlns:text:1.0";
constexpr std::string_view kCalcextNs = "urn:org:documentfoundation:names:experimental:calc:xmlns:calcext:1.0";

struct RawAttribute {
    std::string_view name;
    std::string_view raw;  // name="value" as written
    std::string_view value;
};

// A start tag taken apart: the element's name and its attributes as written. The tag is one
// expat has read, so it is well formed.
struct StartTag {
    std::string_view name;
    std::vector<RawAttribute> attributes;
    bool selfClosed = false;

    explicit StartTag(std::string_view tag) {
        size_t at = 1;
        auto blank = [&tag](size_t i) { return tag[i] == ' ' || tag[i] == '\t' || tag[i] == '\n' || tag[i] == '\r'; };
        size_t nameEnd = tag.find_first_of(" \t\r\n/>", at);
        name = tag.substr(at, nameEnd - at);
        at = nameEnd;
        while (at < tag.size()) {
            while (at < tag.size() && blank(at)) {
                ++at;
            }
            if (at >= tag.size() || tag[at] == '/' || tag[at] == '>') {
                break;
            }
            size_t nameStart = at;
            while (at < tag.size() && tag[at] != '=' && !blank(at)) {
                ++at;
            }
            std::string_view attribute = tag.substr(nameStart, at - nameStart);
            at = tag.find_first_of("\"'", at);
            size_t close = tag.find(tag[at], at + 1);
            attributes.push_back({attribute, tag.substr(nameStart, close + 1 - nameStart), tag.substr(at + 1, close - at - 1)});
            at = close + 1;
        }
        selfClosed = tag.size() >= 2 && tag[tag.size() - 2] == '/';
    }

    const RawAttribute* Find(std::string_view qualified) const {
        for (const RawAttribute& attribute : attributes) {
            if (attribute.name == qualified) {
                return &attribute;
            }
        }
        return nullptr;
    }
};

void AppendCount(std::string& out, std::string_view attribute, uint64_t count) {
    char digits[24];
    auto end = std::to_chars(digits, digits + sizeof digits, count).ptr;
    out += ' ';
    out += attribute;
    out += "=\"";
    out.append(digits, end);
    out += '"';
}

// The attributes of a start tag with its repeat attribute set to count where it stood (added
// last when it had none, left out for 1); drop names attributes that go.
void AppendAttributes(std::string& out, const StartTag& tag, const std::string& repeatName, uint64_t count,
                      const std::function<bool(const RawAttribute&)>& drop) {
    bool written = false;
    for (const RawAttribute& attribute : tag.attributes) {
        if (attribute.name == repeatName) {
            if (count > 1) {
                AppendCount(out, repeatName, count);
            }
            written = true;
        } else if (!drop || !drop(attribute)) {
            out += ' ';
            out += attribute.raw;
        }
    }
    if (!written && count > 1) {
        AppendCount(out, repeatName, count);
    }
}

// The start tag with its repeat attribute set to count.
void AppendRetagged(std::string& out, const StartTag& tag, const std::string& repeatName, uint64_t count, bool open) {
    out += '<';
    out += tag.name;
    AppendAttributes(out, tag, repeatName, count, {});
    out += tag.selfClosed && !open ? "/>" : ">";
}

std::string Qualified(const std::string& prefix, std::string_view local) {
    return prefix.empty() ? std::string(local) : prefix + ":" + std::string(local);
}

}  // namespace

const std::string& ContentPart::Prefix(std::string_view uri) const {
    static const std::string kNone;
    auto found = m_prefixes.find(uri);
    return found == m_prefixes.end() ? kNone : found->second;
}

void ContentPart::AppendRepeated(std::string& out, const CellRun& cell, uint64_t count) const {
    std::string_view element = std::string_view(m_xml).substr(cell.start, cell.length);
    if (count == cell.columns) {
        out += element;
        return;
    }
    AppendRetagged(out, StartTag(element.substr(0, cell.tagLength)), Qualified(Prefix(kTableNs), "number-columns-repeated"),
                   count, false);
    out += element.substr(cell.tagLength);
}

void ContentPart::AppendConverted(std::string& out, std::string_view element, uint32_t tagLength, uint32_t textBegin,
                                  uint32_t textEnd, uint64_t count, double value, std::string_view text) const {
    const std::string& office = Prefix(kOfficeNs);
    const std::string& table = Prefix(kTableNs);
    const std::string& calcext = Prefix(kCalcextNs);
    StartTag tag(element.substr(0, tagLength));
    const RawAttribute* type = tag.Find(Qualified(office, "value-type"));
    const RawAttribute* extType = calcext.empty() ? nullptr : tag.Find(Qualified(calcext, "value-type"));
    // A number keeps its value type (a currency its currency); anything else becomes a float.
    bool keepType = type && (type->value == "float" || type->value == "currency" || type->value == "percentage") &&
                    (!extType || extType->value == type->value);
    const std::string dropped[] = {
        Qualified(table, "formula"),
        Qualified(table, "number-matrix-columns-spanned"),
        Qualified(table, "number-matrix-rows-spanned"),
        Qualified(office, "date-value"),
        Qualified(office, "time-value"),
        Qualified(office, "boolean-value"),
        Qualified(office, "string-value"),
    };
    const std::string valueName = Qualified(office, "value");
    char number[kLongestShortestText];
    const std::string_view numberText(number, static_cast<size_t>(ShortestText(value, number) - number));
    bool valueWritten = false;
    out += '<';
    out += tag.name;
    AppendAttributes(out, tag, Qualified(table, "number-columns-repeated"), count, [&](const RawAttribute& attribute) {
        if (attribute.name == valueName) {
            if (keepType) {
                // The number's new text where the old one stood.
                out += ' ' + valueName + "=\"";
                out += numberText;
                out += '"';
                valueWritten = true;
            }
            return true;
        }
        return std::find(std::begin(dropped), std::end(dropped), attribute.name) != std::end(dropped) ||
               (!keepType && (&attribute == type || &attribute == extType));
    });
    if (!keepType) {
        out += ' ' + Qualified(office, "value-type") + "=\"float\"";
        if (extType) {
            out += ' ' + Qualified(calcext, "value-type") + "=\"float\"";
        }
    }
    if (!valueWritten) {
        out += ' ' + valueName + "=\"";
        out += numberText;
        out += '"';
    }
    out += '>';
    const std::string& textPrefix = Prefix(kTextNs);
    std::string paragraph = textPrefix.empty() ? "<text:p xmlns:text=\"" + std::string(kTextNs) + "\">"
                                               : "<" + textPrefix + ":p>";
    AppendEscapedText(paragraph, text);
    paragraph += "</" + (textPrefix.empty() ? std::string("text") : textPrefix) + ":p>";
    if (tag.selfClosed) {
        out += paragraph;
        out += "</";
        out += tag.name;
        out += '>';
    } else if (textEnd > textBegin) {
        out += element.substr(tagLength, textBegin - tagLength);
        out += paragraph;
        out += element.substr(textEnd);
    } else {
        size_t endTag = element.rfind("</");
        out += element.substr(tagLength, endTag - tagLength);
        out += paragraph;
        out += element.substr(endTag);
    }
}

void ContentPart::AppendCells(std::string& out, size_t table, const RowRun& row, int32_t sheetRow,
                              const std::vector<Change>& changes, const Render& render) const {
    size_t k = 0;
    // How many of the changes from k on are next to each other with one value.
    auto groupAt = [&changes](size_t from, uint64_t last) {
        size_t count = 1;
        while (from + count < changes.size() && changes[from + count].column == changes[from].column + int32_t(count) &&
               changes[from + count].value == changes[from].value && uint64_t(changes[from + count].column) <= last) {
            ++count;
        }
        return count;
    };
    uint64_t column = 1;
    for (uint32_t c = row.firstCell; c < row.firstCell + row.cellCount; ++c) {
        const CellRun& cell = m_cells[c];
        uint64_t last = uint64_t{cell.column} + cell.columns - 1;
        column = last + 1;
        if (k == changes.size() || uint64_t(changes[k].column) > last) {
            AppendRepeated(out, cell, cell.columns);
            continue;
        }
        std::string_view element = std::string_view(m_xml).substr(cell.start, cell.length);
        uint64_t at = cell.column;
        while (k < changes.size() && uint64_t(changes[k].column) <= last) {
            if (uint64_t(changes[k].column) > at) {
                AppendRepeated(out, cell, changes[k].column - at);
                at = changes[k].column;
            }
            size_t count = groupAt(k, last);
            std::string text = render(table, Position{c, sheetRow, changes[k].column}, changes[k].value);
            AppendConverted(out, element, cell.tagLength, cell.textBegin, cell.textEnd, count, changes[k].value, text);
            at += count;
            k += count;
        }
        if (at <= last) {
            AppendRepeated(out, cell, last - at + 1);
        }
    }
    // Cells added past the last one written.
    const std::string cellName = Qualified(Prefix(kTableNs), "table-cell");
    const std::string bare = "<" + cellName + "/>";
    while (k < changes.size()) {
        if (uint64_t(changes[k].column) > column) {
            out += '<' + cellName;
            if (changes[k].column - column > 1) {
                AppendCount(out, Qualified(Prefix(kTableNs), "number-columns-repeated"), changes[k].column - column);
            }
            out += "/>";
        }
        size_t count = groupAt(k, UINT64_MAX);
        std::string text = render(table, Position{Position::kAdded, sheetRow, changes[k].column}, changes[k].value);
        AppendConverted(out, bare, static_cast<uint32_t>(bare.size()), 0, 0, count, changes[k].value, text);
        column = changes[k].column + count;
        k += count;
    }
}

std::string ContentPart::RowMarkup(size_t table, uint32_t rowIndex,
                                   const std::map<uint32_t, std::vector<Change>>& changes, const Render& render) const {
    const RowRun& row = m_rows[rowIndex];
    std::string_view element = std::string_view(m_xml).substr(row.start, row.length);
    StartTag tag(element.substr(0, row.tagLength));
    const std::string repeatName = Qualified(Prefix(kTableNs), "number-rows-repeated");
    std::string out;
    auto unchanged = [&](uint64_t count) {
        if (count == row.rows) {
            out += element;
            return;
        }
        AppendRetagged(out, tag, repeatName, count, false);
        out += element.substr(row.tagLength);
    };
    uint64_t offset = 0;
    auto at = changes.begin();
    while (offset < row.rows) {
        if (at == changes.end()) {
            unchanged(row.rows - offset);
            break;
        }
        if (at->first > offset) {
            unchanged(at->first - offset);
            offset = at->first;
        }
        uint64_t count = 1;
        auto next = std::next(at);
        while (next != changes.end() && next->first == at->first + count && next->second == at->second) {
            ++count;
            ++next;
        }
        AppendRetagged(out, tag, repeatName, count, true);
        AppendCells(out, table, row, static_cast<int32_t>(row.row + offset), at->second, render);
        out += "</";
        out += tag.name;
        out += '>';
        offset += count;
        at = next;
    }
    return out;
}

std::string ContentPart::AppendedRows(size_t table, const std::vector<std::pair<int32_t, Change>>& added,
                                      const Render& render) const {
    const std::string& prefix = Prefix(kTableNs);
    const std::string rowName = Qualified(prefix, "table-row");
    std::string out;
    uint64_t next = m_tables[table].nextRow;
    RowRun none{};
    for (size_t i = 0; i < added.size();) {
        int32_t row = added[i].first;
        std::vector<Change> changes;
        for (; i < added.size() && added[i].first == row; ++i) {
            changes.push_back(added[i].second);
        }
        if (uint64_t(row) > next) {
            out += '<' + rowName;
            if (uint64_t(row) - next > 1) {
                AppendCount(out, Qualified(prefix, "number-rows-repeated"), uint64_t(row) - next);
            }
            out += "><" + Qualified(prefix, "table-cell") + "/></" + rowName + ">";
        }
        out += '<' + rowName + '>';
        AppendCells(out, table, none, row, changes, render);
        out += "</" + rowName + '>';
        next = uint64_t(row) + 1;
    }
    return out;
}

std::string ContentPart::Serialize(const Render& render) const {
    // The changes of each row run, by row within it.
    std::map<uint32_t, std::map<uint32_t, std::vector<Change>>> byRow;
    for (uint32_t c = 0; c < m_cells.size(); ++c) {
        const CellRun& cell = m_cells[c];
        if (cell.flags & kChanged) {
            byRow[cell.row][0].push_back({static_cast<int32_t>(cell.column), cell.number});
        }
    }
    for (const auto& [key, value] : m_runChanges) {
        const CellRun& cell = m_cells[key.cell];
        byRow[cell.row][static_cast<uint32_t>(key.row) - m_rows[cell.row].row].push_back({key.column, value});
    }
    std::map<size_t, std::vector<std::pair<int32_t, Change>>> appended;
    for (const auto& [key, value] : m_added) {
        auto [table, row, column] = key;
        const TableEntry& entry = m_tables[table];
        size_t r = RowAtOrAfter(entry, row);
        if (r < entry.firstRow + entry.rowCount && m_rows[r].row <= static_cast<uint32_t>(row)) {
            byRow[static_cast<uint32_t>(r)][static_cast<uint32_t>(row) - m_rows[r].row].push_back({column, value});
        } else {
            appended[table].push_back({row, {column, value}});
        }
    }
    std::vector<Splice> splices;
    for (auto& [rowIndex, changes] : byRow) {
        for (auto& [offset, list] : changes) {
            std::sort(list.begin(), list.end(), [](const Change& a, const Change& b) { return a.column < b.column; });
        }
        const RowRun& row = m_rows[rowIndex];
        size_t table = 0;
        while (table + 1 < m_tables.size() && m_tables[table + 1].firstRow <= rowIndex) {
            ++table;
        }
        splices.push_back({row.start, uint64_t{row.start} + row.length, RowMarkup(table, rowIndex, changes, render)});
    }
    for (const auto& [table, added] : appended) {
        splices.push_back({m_tables[table].appendAt, m_tables[table].appendAt, AppendedRows(table, added, render)});
    }
    return ApplySplices(m_xml, std::move(splices));
}

}  // namespace host::ods
