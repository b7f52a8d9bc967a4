// Writing content.xml back: changed cells are written anew in place, and the rows whose repeated
// runs they split (or that gain cells) are written anew whole; every other byte is kept. In such
// a row a run of repeated cells is split around the changes (the cells outside them keep their
// markup, with a smaller repeat count), and a repeated row is split into the rows before, the
// changed ones and the rows after. The part is written in pieces cut at rows, side by side.
#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>
#include <functional>

#include "host/containers/zip/xml.h"
#include "host/ods/content_part.h"
#include "host/ods/odf_namespaces.h"
#include "host/text/number_text.h"

namespace host::ods {

namespace {

struct RawAttribute {
    std::string_view name;
    std::string_view raw;  // name="value" as written
    std::string_view value;
};

// The attributes of a start tag one by one, as written. The tag is one expat has read, so it is
// well formed.
class Attributes {
public:
    explicit Attributes(std::string_view tag) : m_tag(tag), m_at(1) {
        while (m_at < m_tag.size() && !Blank(m_tag[m_at]) && m_tag[m_at] != '/' && m_tag[m_at] != '>') {
            ++m_at;
        }
        m_nameEnd = m_at;
    }

    std::string_view ElementName() const { return m_tag.substr(1, m_nameEnd - 1); }
    bool SelfClosed() const { return m_tag.size() >= 2 && m_tag[m_tag.size() - 2] == '/'; }

    bool Next(RawAttribute& attribute) {
        while (m_at < m_tag.size() && Blank(m_tag[m_at])) {
            ++m_at;
        }
        if (m_at >= m_tag.size() || m_tag[m_at] == '/' || m_tag[m_at] == '>') {
            return false;
        }
        size_t nameStart = m_at;
        while (m_at < m_tag.size() && m_tag[m_at] != '=' && !Blank(m_tag[m_at])) {
            ++m_at;
        }
        std::string_view name = m_tag.substr(nameStart, m_at - nameStart);
        while (m_tag[m_at] != '"' && m_tag[m_at] != '\'') {
            ++m_at;
        }
        size_t close = m_tag.find(m_tag[m_at], m_at + 1);
        attribute = {name, m_tag.substr(nameStart, close + 1 - nameStart), m_tag.substr(m_at + 1, close - m_at - 1)};
        m_at = close + 1;
        return true;
    }

private:
    static bool Blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

    std::string_view m_tag;
    size_t m_at;
    size_t m_nameEnd;
};

// A converted cell's new start tag depends on its old one only through the attributes besides its
// value, and the cells of a table mostly differ only there (a row's columns in a few styles). So
// each writing thread keeps the last few such tags it wrote, each split around the old value and
// around the new number: a tag that is the same as one of them around its value, whose value the
// same quote closes, is written as that one was.
struct KeptTag {
    uint64_t names = 0;               // the Names::serial it was written with; 0 (no serial) for none
    std::string oldBefore, oldAfter;  // the old tag before and after its value's text
    std::string newBefore, newAfter;  // the new tag before and after the number's text

    bool Fits(uint64_t serial, std::string_view tag) const {
        if (names != serial || tag.size() < oldBefore.size() + oldAfter.size() || !tag.starts_with(oldBefore) ||
            !tag.ends_with(oldAfter)) {
            return false;
        }
        std::string_view value = tag.substr(oldBefore.size(), tag.size() - oldBefore.size() - oldAfter.size());
        return value.find(oldBefore.back()) == std::string_view::npos;
    }
};

struct KeptTags {
    std::array<KeptTag, 4> tags;
    size_t next = 0;  // the one to replace next, the oldest

    const KeptTag* Find(uint64_t serial, std::string_view tag) const {
        for (const KeptTag& kept : tags) {
            if (kept.Fits(serial, tag)) {
                return &kept;
            }
        }
        return nullptr;
    }
    KeptTag& Replace() {
        KeptTag& oldest = tags[next];
        next = (next + 1) % tags.size();
        return oldest;
    }
};

thread_local KeptTags t_keptTags;

std::atomic<uint64_t> g_namesSerial{0};

void AppendCount(std::string& out, std::string_view attribute, uint64_t count) {
    char digits[24];
    auto end = std::to_chars(digits, digits + sizeof digits, count).ptr;
    out += ' ';
    out += attribute;
    out += "=\"";
    out.append(digits, end);
    out += '"';
}

}  // namespace

// The start tag with its repeat attribute set to count where it stood (added last when it had
// none, left out for 1).
void ContentPart::AppendRetagged(std::string& out, const Names& names, std::string_view tag, const Name& repeat,
                                 uint64_t count, bool open) {
    Attributes attributes(tag);
    out += '<';
    out += attributes.ElementName();
    bool written = false;
    for (RawAttribute attribute; attributes.Next(attribute);) {
        if (repeat.Matches(attribute.name)) {
            if (count > 1 && !written) {
                AppendCount(out, repeat.written, count);
            }
            written = true;
        } else {
            out += ' ';
            out += attribute.raw;
        }
    }
    if (!written && count > 1) {
        AppendCount(out, repeat.written, count);
    }
    out += names.declarations;
    out += attributes.SelfClosed() && !open ? "/>" : ">";
}

namespace {

std::string Qualified(const std::string& prefix, std::string_view local) {
    return prefix.empty() ? std::string(local) : prefix + ":" + std::string(local);
}

}  // namespace

// Attributes are written with a prefix bound on the root to their namespace and to nothing else
// anywhere, so that it means the same in every cell; where the part has none (its namespace is the
// default one, say, or bound further in), the writer binds a prefix of its own.
ContentPart::Names ContentPart::WriterNames() const {
    auto boundTo = [this](const std::string& prefix, std::string_view uri) {
        bool bound = false;
        for (const Binding& binding : m_bindings) {
            if (binding.prefix == prefix) {
                if (binding.uri != uri) {
                    return false;
                }
                bound = true;
            }
        }
        return bound;
    };
    auto unbound = [this](const std::string& prefix) {
        return std::none_of(m_bindings.begin(), m_bindings.end(),
                            [&prefix](const Binding& binding) { return binding.prefix == prefix; });
    };
    Names names;
    names.serial = ++g_namesSerial;
    // The prefix to write for uri: the part's own, else one bound nowhere, declared by the writer.
    auto choose = [&](std::string_view uri, const std::string& usual, bool element) {
        for (const Binding& binding : m_bindings) {
            if (binding.uri != uri) {
                continue;
            }
            if (!boundTo(binding.prefix, uri)) {
                throw UnwritableNamespaces("the prefix \"" + binding.prefix +
                                           "\" is bound to two namespaces, so its cells cannot be written safely");
            }
        }
        for (const Binding& binding : m_bindings) {
            if (binding.uri == uri && !binding.nested && (element || !binding.prefix.empty())) {
                return binding.prefix;
            }
        }
        std::string own = usual;
        for (int n = 1; !unbound(own); ++n) {
            own = usual + std::to_string(n);
        }
        names.declarations += " xmlns:" + own + "=\"" + std::string(uri) + "\"";
        return own;
    };
    const std::string office = choose(kOfficeNs, "office", false);
    const std::string table = choose(kTableNs, "table", false);
    const std::string text = choose(kTextNs, "text", true);
    names.value = WriterName(kOfficeNs, "value", office);
    names.valueType = WriterName(kOfficeNs, "value-type", office);
    // calcext:value-type is only ever rewritten where a cell has one, so it needs a prefix of the
    // part's (or the writer's) only then.
    bool calcextBound = std::any_of(m_bindings.begin(), m_bindings.end(),
                                    [](const Binding& binding) { return binding.uri == kCalcextNs; });
    names.extValueType =
        calcextBound ? WriterName(kCalcextNs, "value-type", choose(kCalcextNs, "calcext", false)) : Name{};
    names.columnsRepeated = WriterName(kTableNs, "number-columns-repeated", table);
    names.rowsRepeated = WriterName(kTableNs, "number-rows-repeated", table);
    names.tableCell = Qualified(table, "table-cell");
    names.tableRow = Qualified(table, "table-row");
    names.paragraphOpen = "<" + Qualified(text, "p") + ">";
    names.paragraphClose = "</" + Qualified(text, "p") + ">";
    names.dropped = {WriterName(kTableNs, "formula", table),
                     WriterName(kTableNs, "number-matrix-columns-spanned", table),
                     WriterName(kTableNs, "number-matrix-rows-spanned", table),
                     WriterName(kOfficeNs, "date-value", office),
                     WriterName(kOfficeNs, "time-value", office),
                     WriterName(kOfficeNs, "boolean-value", office),
                     WriterName(kOfficeNs, "string-value", office)};
    return names;
}

ContentPart::Name ContentPart::WriterName(std::string_view uri, std::string_view local,
                                          const std::string& prefix) const {
    Name name;
    name.written = Qualified(prefix, local);
    for (const Binding& binding : m_bindings) {
        std::string form = Qualified(binding.prefix, local);
        if (binding.uri == uri && !binding.prefix.empty() && !name.Matches(form)) {
            name.forms.push_back(std::move(form));
        }
    }
    if (!name.Matches(name.written)) {
        name.forms.push_back(name.written);
    }
    return name;
}

size_t ContentPart::TableOfRow(uint32_t rowIndex) const {
    // The last table whose rows start at or before it: a table without rows shares its start.
    auto after = std::partition_point(m_tables.begin(), m_tables.end(),
                                      [rowIndex](const TableEntry& table) { return table.firstRow <= rowIndex; });
    return after == m_tables.begin() ? 0 : static_cast<size_t>(after - m_tables.begin() - 1);
}

void ContentPart::AppendRepeated(std::string& out, const Names& names, const CellRun& cell, uint64_t count) const {
    std::string_view element = std::string_view(m_xml).substr(cell.start, cell.length);
    if (count == cell.columns) {
        out += element;
        return;
    }
    AppendRetagged(out, names, element.substr(0, cell.tagLength), names.columnsRepeated, count, false);
    out += element.substr(cell.tagLength);
}

// The new start tag of a converted cell, read from its old one; kept for the tags alike after it
// when it stands for one cell and had a value.
void ContentPart::AppendConvertedTag(std::string& out, const Names& names, std::string_view oldTag, uint64_t count,
                                     std::string_view numberText) {
    // The tag's attributes, read once into a list each writing thread keeps.
    thread_local std::vector<RawAttribute> attributes;
    attributes.clear();
    Attributes tag(oldTag);
    std::string_view type, extType, oldValue;
    bool hasType = false;
    bool hasExtType = false;
    bool hasValue = false;
    for (RawAttribute attribute; tag.Next(attribute);) {
        attributes.push_back(attribute);
        if (!hasValue && names.value.Matches(attribute.name)) {
            oldValue = attribute.value;
            hasValue = true;
        } else if (names.valueType.Matches(attribute.name)) {
            type = attribute.value;
            hasType = true;
        } else if (names.extValueType.Matches(attribute.name)) {
            extType = attribute.value;
            hasExtType = true;
        }
    }
    // A number keeps its value type (a currency its currency); anything else becomes a float.
    bool keepType =
        hasType && (type == "float" || type == "currency" || type == "percentage") && (!hasExtType || extType == type);
    const size_t tagStart = out.size();
    size_t numberAt = 0;
    auto appendValue = [&] {
        out += ' ';
        out += names.value.written;
        out += "=\"";
        numberAt = out.size();
        out += numberText;
        out += '"';
    };
    out += '<';
    out += tag.ElementName();
    bool valueWritten = false;
    bool countWritten = false;
    for (const RawAttribute& attribute : attributes) {
        if (names.columnsRepeated.Matches(attribute.name)) {
            if (count > 1 && !countWritten) {
                AppendCount(out, names.columnsRepeated.written, count);
            }
            countWritten = true;
        } else if (names.value.Matches(attribute.name)) {
            if (keepType && !valueWritten) {
                appendValue();  // the number's new text where the old one stood
                valueWritten = true;
            }
        } else if (std::none_of(names.dropped.begin(), names.dropped.end(),
                                [&attribute](const Name& name) { return name.Matches(attribute.name); }) &&
                   (keepType || (!names.valueType.Matches(attribute.name) &&
                                 (!hasExtType || !names.extValueType.Matches(attribute.name))))) {
            out += ' ';
            out += attribute.raw;
        }
    }
    if (!countWritten && count > 1) {
        AppendCount(out, names.columnsRepeated.written, count);
    }
    if (!keepType) {
        out += ' ';
        out += names.valueType.written;
        out += "=\"float\"";
        if (hasExtType) {
            out += ' ';
            out += names.extValueType.written;
            out += "=\"float\"";
        }
    }
    if (!valueWritten) {
        appendValue();
    }
    out += names.declarations;
    out += '>';
    if (count == 1 && hasValue) {
        KeptTag& kept = t_keptTags.Replace();
        kept.names = names.serial;
        kept.oldBefore.assign(oldTag.substr(0, static_cast<size_t>(oldValue.data() - oldTag.data())));
        kept.oldAfter.assign(oldTag.substr(static_cast<size_t>(oldValue.data() + oldValue.size() - oldTag.data())));
        kept.newBefore.assign(out, tagStart, numberAt - tagStart);
        kept.newAfter.assign(out, numberAt + numberText.size());
    }
}

void ContentPart::AppendConverted(std::string& out, const Names& names, std::string_view element, uint32_t tagLength,
                                  uint32_t textBegin, uint32_t textEnd, uint64_t count, double value,
                                  std::string_view text) {
    const std::string_view oldTag = element.substr(0, tagLength);
    Attributes tag(oldTag);
    char number[kLongestShortestText];
    const std::string_view numberText(number, static_cast<size_t>(ShortestText(value, number) - number));
    if (const KeptTag* kept = count == 1 ? t_keptTags.Find(names.serial, oldTag) : nullptr) {
        out += kept->newBefore;
        out += numberText;
        out += kept->newAfter;
    } else {
        AppendConvertedTag(out, names, oldTag, count, numberText);
    }
    auto appendParagraph = [&] {
        out += names.paragraphOpen;
        AppendEscapedText(out, text);
        out += names.paragraphClose;
    };
    if (tag.SelfClosed()) {
        appendParagraph();
        out += "</";
        out += tag.ElementName();
        out += '>';
    } else if (textEnd > textBegin) {
        out += element.substr(tagLength, textBegin - tagLength);
        appendParagraph();
        out += element.substr(textEnd);
    } else {
        size_t endTag = element.rfind("</");
        out += element.substr(tagLength, endTag - tagLength);
        appendParagraph();
        out += element.substr(endTag);
    }
}

void ContentPart::AppendCells(std::string& out, const Names& names, size_t table, const RowRun& row, int32_t sheetRow,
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
            AppendRepeated(out, names, cell, cell.columns);
            continue;
        }
        std::string_view element = std::string_view(m_xml).substr(cell.start, cell.length);
        uint64_t at = cell.column;
        while (k < changes.size() && uint64_t(changes[k].column) <= last) {
            if (uint64_t(changes[k].column) > at) {
                AppendRepeated(out, names, cell, changes[k].column - at);
                at = changes[k].column;
            }
            size_t count = groupAt(k, last);
            std::string text = render(table, Position{c, sheetRow, changes[k].column}, changes[k].value);
            AppendConverted(out, names, element, cell.tagLength, cell.textBegin, cell.textEnd, count, changes[k].value,
                            text);
            at += count;
            k += count;
        }
        if (at <= last) {
            AppendRepeated(out, names, cell, last - at + 1);
        }
    }
    // Cells added past the last one written.
    const std::string bare = "<" + names.tableCell + "/>";
    while (k < changes.size()) {
        if (uint64_t(changes[k].column) > column) {
            out += '<' + names.tableCell;
            if (changes[k].column - column > 1) {
                AppendCount(out, names.columnsRepeated.written, changes[k].column - column);
            }
            out += names.declarations;
            out += "/>";
        }
        size_t count = groupAt(k, UINT64_MAX);
        std::string text = render(table, Position{Position::kAdded, sheetRow, changes[k].column}, changes[k].value);
        AppendConverted(out, names, bare, static_cast<uint32_t>(bare.size()), 0, 0, count, changes[k].value, text);
        column = changes[k].column + count;
        k += count;
    }
}

std::string ContentPart::RowMarkup(const Names& names, size_t table, uint32_t rowIndex,
                                   const std::map<uint32_t, std::vector<Change>>& changes, const Render& render) const {
    const RowRun& row = m_rows[rowIndex];
    std::string_view element = std::string_view(m_xml).substr(row.start, row.length);
    std::string_view tag = element.substr(0, row.tagLength);
    std::string out;
    auto unchanged = [&](uint64_t count) {
        if (count == row.rows) {
            out += element;
            return;
        }
        AppendRetagged(out, names, tag, names.rowsRepeated, count, false);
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
        AppendRetagged(out, names, tag, names.rowsRepeated, count, true);
        AppendCells(out, names, table, row, static_cast<int32_t>(row.row + offset), at->second, render);
        out += "</";
        out += Attributes(tag).ElementName();
        out += '>';
        offset += count;
        at = next;
    }
    return out;
}

std::string ContentPart::AppendedRows(const Names& names, size_t table,
                                      const std::vector<std::pair<int32_t, Change>>& added,
                                      const Render& render) const {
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
            out += '<' + names.tableRow;
            if (uint64_t(row) - next > 1) {
                AppendCount(out, names.rowsRepeated.written, uint64_t(row) - next);
            }
            out += names.declarations + "><" + names.tableCell + names.declarations + "/></" + names.tableRow + ">";
        }
        out += '<' + names.tableRow + names.declarations + '>';
        AppendCells(out, names, table, none, row, changes, render);
        out += "</" + names.tableRow + '>';
        next = uint64_t(row) + 1;
    }
    return out;
}

ContentPart::Pieces ContentPart::Serialize(const Render& render, size_t count) const {
    Pieces pieces(*this, render);
    pieces.m_names = WriterNames();
    const Names& names = pieces.m_names;
    // The rows written anew whole: those whose repeated runs are split by changes and those that
    // gain cells, with the changes of each by row within it. A changed cell of its own (kChanged)
    // is written in place, unless its row is one of these.
    std::map<uint32_t, std::map<uint32_t, std::vector<Change>>> byRow;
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
    for (auto& [rowIndex, changes] : byRow) {
        const RowRun& row = m_rows[rowIndex];
        for (uint32_t c = row.firstCell; c < row.firstCell + row.cellCount; ++c) {
            if (m_cells[c].flags & kChanged) {
                changes[0].push_back({static_cast<int32_t>(m_cells[c].column), m_cells[c].number});
            }
        }
        for (auto& [offset, list] : changes) {
            std::sort(list.begin(), list.end(), [](const Change& a, const Change& b) { return a.column < b.column; });
        }
        pieces.m_rareRows.push_back(rowIndex);
        pieces.m_rare.push_back({row.start, uint64_t{row.start} + row.length,
                                 RowMarkup(names, TableOfRow(rowIndex), rowIndex, changes, render)});
    }
    for (const auto& [table, added] : appended) {
        pieces.m_rare.push_back(
            {m_tables[table].appendAt, m_tables[table].appendAt, AppendedRows(names, table, added, render)});
    }
    std::stable_sort(pieces.m_rare.begin(), pieces.m_rare.end(),
                     [](const Splice& a, const Splice& b) { return a.begin < b.begin; });

    // Pieces start at rows, where no change straddles the cut.
    std::vector<PartPiece>& ranges = pieces.m_pieces;
    ranges.emplace_back();
    for (size_t i = 1; i < count; ++i) {
        uint64_t target = m_xml.size() / count * i;
        auto row = std::partition_point(m_rows.begin(), m_rows.end(),
                                        [target](const RowRun& run) { return run.start < target; });
        if (row == m_rows.end()) {
            break;
        }
        if (row->start <= ranges.back().begin || Straddles(pieces.m_rare, row->start)) {
            continue;
        }
        ranges.back().end = row->start;
        ranges.back().endEntry = row->firstCell;
        ranges.push_back({row->start, 0, row->firstCell, 0, 0, 0});
    }
    ranges.back().end = m_xml.size();
    ranges.back().endEntry = static_cast<uint32_t>(m_cells.size());
    AssignSplices(ranges, pieces.m_rare);
    return pieces;
}

std::string ContentPart::Serialize(const Render& render) const {
    return Serialize(render, 1).Write(0);
}

std::string ContentPart::Pieces::Write(size_t index) const {
    const PartPiece& piece = m_pieces[index];
    const ContentPart& part = m_part;
    const std::string_view xml = part.m_xml;
    std::string out;
    PieceWriter writer(out, xml, m_rare, piece);
    // Converted cells grow by a few bytes each; room reserved but never written costs no memory,
    // while a copy that grows by doubling would hold the piece three times over.
    uint64_t size = writer.SplicedSize();
    out.reserve(size + size / 4 + 4096);
    auto rareRow = m_rareRows.begin();
    size_t table = 0;
    for (uint32_t c = piece.firstEntry; c < piece.endEntry; ++c) {
        const CellRun& cell = part.m_cells[c];
        if (!(cell.flags & kChanged)) {
            continue;
        }
        while (rareRow != m_rareRows.end() && *rareRow < cell.row) {
            ++rareRow;
        }
        if (rareRow != m_rareRows.end() && *rareRow == cell.row) {
            continue;  // written with its row
        }
        while (table + 1 < part.m_tables.size() && part.m_tables[table + 1].firstRow <= cell.row) {
            ++table;
        }
        writer.WriteTo(cell.start);
        std::string text = m_render(
            table, Position{c, static_cast<int32_t>(part.m_rows[cell.row].row), static_cast<int32_t>(cell.column)},
            cell.number);
        AppendConverted(out, m_names, xml.substr(cell.start, cell.length), cell.tagLength, cell.textBegin, cell.textEnd,
                        1, cell.number, text);
        writer.SkipTo(uint64_t{cell.start} + cell.length);
    }
    writer.Finish();
    return out;
}

}  // namespace host::ods
