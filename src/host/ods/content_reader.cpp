// Reading content.xml: tables, their columns' default styles, rows and cells with their repeat
// counts and byte ranges, value types and values, formulas, covered cells and matrix formulas.
#include <cstring>
#include <unordered_map>

#include "host/ods/content_part.h"
#include "host/ods/odf_values.h"
#include "host/iso_date.h"
#include "host/xml.h"

namespace host::ods {

namespace {

constexpr std::string_view kOfficeNs = "urn:oasis:names:tc:opendocument:xmlns:office:1.0";
constexpr std::string_view kTableNs = "urn:oasis:names:tc:opendocument:xmlns:table:1.0";
constexpr std::string_view kTextNs = "urn:oasis:names:tc:opendocument:xmlns:text:1.0";
constexpr std::string_view kCalcextNs = "urn:org:documentfoundation:names:experimental:calc:xmlns:calcext:1.0";

// Repeat counts past this are no real file's.
constexpr uint64_t kMaxRepeat = uint64_t{1} << 31;

uint64_t Repeat(const char* text) {
    std::optional<double> value = ParseDouble(text);
    if (!value || *value < 1) {
        return 1;
    }
    if (*value > static_cast<double>(kMaxRepeat)) {
        throw TooManyCells("a row or cell is repeated more than " + std::to_string(kMaxRepeat) + " times");
    }
    return static_cast<uint64_t>(*value);
}

ValueType TypeNamed(std::string_view name) {
    if (name == "float") return ValueType::Float;
    if (name == "percentage") return ValueType::Percentage;
    if (name == "currency") return ValueType::Currency;
    if (name == "date") return ValueType::Date;
    if (name == "time") return ValueType::Time;
    if (name == "boolean") return ValueType::Boolean;
    if (name == "string") return ValueType::String;
    return ValueType::None;
}

}  // namespace

class ContentPart::Reader : public XmlReader {
public:
    explicit Reader(ContentPart& part) : m_part(part) {}

protected:
    void OnNamespace(const char* prefix, const char* uri) override {
        if (m_depth == 0) {
            m_part.m_prefixes.emplace(uri, prefix);
        }
    }

    void OnStart(const char* raw, const char** attributes) override {
        ++m_depth;
        uint64_t offset = EventOffset();
        uint64_t length = EventLength();
        if (offset + length > UINT32_MAX) {
            throw std::runtime_error("content.xml is larger than 4 GB");
        }
        XmlName name = XmlName::Split(raw);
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
                for (const char** a = attributes; *a; a += 2) {
                    if (XmlName::Split(a[0]).local == "date-value") {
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
        uint64_t end = EventLength() ? EventOffset() + EventLength() : m_lastStartEnd;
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
                table.appendAt = static_cast<uint32_t>(EventOffset());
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
    void StartTable(const char** attributes) {
        TableEntry table;
        for (const char** a = attributes; *a; a += 2) {
            XmlName attribute = XmlName::Split(a[0]);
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
            XmlName attribute = XmlName::Split(a[0]);
            if (attribute.local == "number-columns-repeated") {
                repeat = Repeat(a[1]);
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
            XmlName attribute = XmlName::Split(a[0]);
            if (attribute.uri != kTableNs) {
                continue;
            }
            if (attribute.local == "number-rows-repeated") {
                repeat = Repeat(a[1]);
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
        std::string_view value, dateValue, timeValue, booleanValue;
        bool error = false;
        for (const char** a = attributes; *a; a += 2) {
            XmlName attribute = XmlName::Split(a[0]);
            std::string_view local = attribute.local;
            if (attribute.uri == kTableNs) {
                if (local == "number-columns-repeated") {
                    m_cellRepeat = Repeat(a[1]);
                } else if (local == "style-name") {
                    m_cell.style = Intern(a[1]);
                } else if (local == "formula") {
                    m_cell.flags |= kFormula;
                    m_part.m_hasFormulas = true;
                } else if (local == "number-matrix-rows-spanned") {
                    matrixRows = Repeat(a[1]);
                } else if (local == "number-matrix-columns-spanned") {
                    matrixColumns = Repeat(a[1]);
                }
            } else if (attribute.uri == kOfficeNs) {
                if (local == "value-type") {
                    m_cell.type = TypeNamed(a[1]);
                } else if (local == "value") {
                    value = a[1];
                } else if (local == "date-value") {
                    dateValue = a[1];
                } else if (local == "time-value") {
                    timeValue = a[1];
                } else if (local == "boolean-value") {
                    booleanValue = a[1];
                } else if (local == "string-value") {
                    m_hasStringValue = true;
                    m_text = a[1];
                }
            } else if (attribute.uri == kCalcextNs && local == "value-type" && std::strcmp(a[1], "error") == 0) {
                error = true;
            }
        }
        switch (m_cell.type) {
            case ValueType::Float:
            case ValueType::Percentage:
            case ValueType::Currency:
                m_cell.number = ParseDouble(value).value_or(0);
                break;
            case ValueType::Date:
                m_cell.number = DateNumber(dateValue);
                break;
            case ValueType::Time:
                m_cell.number = ParseDuration(timeValue).value_or(0);
                break;
            case ValueType::Boolean:
                m_cell.number = ParseBoolean(booleanValue).value_or(false) ? 1 : 0;
                break;
            default:
                break;
        }
        if (error) {
            m_cell.type = ValueType::Error;
        }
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
            } else if (!m_hasStringValue) {
                m_text += '\n';
            }
            m_inParagraph = true;
            m_collect = !m_hasStringValue;
            WantText(m_collect);
            return;
        }
        if (!m_inParagraph || !m_collect || name.uri != kTextNs) {
            return;
        }
        if (name.local == "s") {
            uint64_t count = 1;
            for (const char** a = attributes; *a; a += 2) {
                if (XmlName::Split(a[0]).local == "c") {
                    count = std::min<uint64_t>(Repeat(a[1]), 1024);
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
        }
        if (m_nextColumn <= kMaxColumns && m_nextRow <= kMaxRows) {
            m_cell.column = static_cast<uint32_t>(m_nextColumn);
            m_cell.columns = static_cast<uint32_t>(m_cellRepeat);
            m_part.m_cells.push_back(m_cell);
        }
        m_nextColumn = lastColumn + 1;
    }

    double DateNumber(std::string_view text) {
        if (!m_nullDateRead) {
            m_nullDateRead = true;
            const std::string& nullDate = m_part.m_nullDate;
            m_date1904 = nullDate.rfind("1904-01-01", 0) == 0;
            if (!m_date1904 && !nullDate.empty() && nullDate.rfind("1899-12-30", 0) != 0) {
                m_nullOffset = IsoDateSerial(nullDate, false).value_or(0);
            }
        }
        return IsoDateSerial(text, m_date1904).value_or(0) - m_nullOffset;
    }

    uint32_t Intern(const char* name) {
        auto [found, added] = m_styleIndex.try_emplace(name, static_cast<uint32_t>(m_part.m_styleNames.size()));
        if (added) {
            m_part.m_styleNames.emplace_back(name);
        }
        return found->second;
    }

    ContentPart& m_part;
    std::unordered_map<std::string, uint32_t> m_styleIndex;
    int m_depth = 0;
    int m_tableDepth = 0;
    int m_rowDepth = 0;
    int m_cellDepth = 0;
    bool m_inTable = false;
    bool m_inParagraph = false;
    bool m_collect = false;
    bool m_hasStringValue = false;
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
    bool m_nullDateRead = false;
    bool m_date1904 = false;
    double m_nullOffset = 0;
};

ContentPart::ContentPart(std::string xml) : m_xml(std::move(xml)) {
    Reader reader(*this);
    reader.Parse(m_xml);
    m_used.resize(m_tables.size());
}

}  // namespace host::ods
