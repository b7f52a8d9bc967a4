/*
 * Builds the XML parts of a minimal .xlsx package in memory from a RawBook, and turns a
 * host_contract::BookSpec into such a RawBook. FromSpec lays out each sheet's cells as row and
 * cell markup sorted by row and then by column, and collects text cells into the shared string
 * list as it goes. BookParts then wraps the sheets, shared strings and cell formats in the content
 * types, relationships, workbook, worksheet, styles and shared strings parts. The parts come back
 * as name and content pairs in package order, ready for testing_support::WriteZip.
 */
#include "host/xlsx/xlsx_book_writer.h"

#include <dirent.h>

#include <algorithm>
#include <cstdlib>
#include <map>

#include "host/text/number_text.h"
#include "support/test_files.h"
#include "support/xml_text.h"

namespace xlsx_test {

namespace {

// The SpreadsheetML namespace is the default namespace of the workbook, worksheet, styles and
// shared strings parts; the relationships namespace below is bound to the prefix r and prefixes
// every relationship Type.
const char kMain[] = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
const char kRel[] = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

}  // namespace

testing_support::Parts BookParts(const RawBook& book) {
    testing_support::Parts parts;
    std::string types =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
        "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
        "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
        "<Override PartName=\"/xl/workbook.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>";
    // Sheet i gets the part name sheet(i+1).xml here, and the loop below uses the same numbering
    // for the part, the sheetId and the relationship id, so the three always stay in step.
    for (size_t i = 0; i < book.sheets.size(); ++i) {
        types += "<Override PartName=\"/xl/worksheets/sheet" + std::to_string(i + 1) +
                 ".xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>";
    }
    types +=
        "<Override PartName=\"/xl/styles.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>"
        "<Override PartName=\"/xl/sharedStrings.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml\"/>"
        "</Types>";
    // The content types and root relationships are the first two parts; the workbook and its
    // relationships are inserted right after them once every sheet is known.
    parts.emplace_back("[Content_Types].xml", types);
    parts.emplace_back("_rels/.rels",
                       "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                       "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                       "<Relationship Id=\"rId1\" Type=\"" +
                           std::string(kRel) + "/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>");
    std::string workbook = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<workbook xmlns=\"" +
                           std::string(kMain) + "\" xmlns:r=\"" + kRel + "\">";
    workbook += book.date1904 ? "<workbookPr date1904=\"1\"/>" : "<workbookPr/>";
    workbook += "<bookViews><workbookView activeTab=\"" + std::to_string(book.active) + "\"/></bookViews><sheets>";
    std::string rels =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
    // One pass writes each sheet's entry in workbook.xml, its relationship and its worksheet part;
    // relationship ids rId1 to rIdN go to the sheets in order, so three sheets take rId1, rId2 and
    // rId3.
    for (size_t i = 0; i < book.sheets.size(); ++i) {
        std::string id = "rId" + std::to_string(i + 1);
        const RawSheet& sheet = book.sheets[i];
        // The name is escaped but the state is written as given; an empty state leaves out the
        // attribute, so a visible sheet carries none.
        workbook += "<sheet name=\"" + testing_support::XmlEscaped(sheet.name) + "\" sheetId=\"" +
                    std::to_string(i + 1) + "\"" + (sheet.state.empty() ? "" : " state=\"" + sheet.state + "\"") +
                    " r:id=\"" + id + "\"/>";
        rels += "<Relationship Id=\"" + id + "\" Type=\"" + kRel + "/worksheet\" Target=\"worksheets/sheet" +
                std::to_string(i + 1) + ".xml\"/>";
        // The dimension is always A1, whatever cells the sheet holds, and empty sheet data is
        // written as a self-closing sheetData.
        parts.emplace_back(
            "xl/worksheets/sheet" + std::to_string(i + 1) + ".xml",
            "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<worksheet xmlns=\"" + std::string(kMain) +
                "\" xmlns:r=\"" + kRel + "\"><dimension ref=\"A1\"/>" +
                (sheet.sheetData.empty() ? "<sheetData/>" : "<sheetData>" + sheet.sheetData + "</sheetData>") +
                "<pageMargins left=\"0.7\" right=\"0.7\" top=\"0.75\" bottom=\"0.75\" header=\"0.3\" "
                "footer=\"0.3\"/></worksheet>");
    }
    workbook += "</sheets>" + book.calcPr + "</workbook>";
    // Styles and shared strings take the two ids after the last sheet: with two sheets they are
    // rId3 and rId4.
    size_t next = book.sheets.size() + 1;
    rels += "<Relationship Id=\"rId" + std::to_string(next) + "\" Type=\"" + kRel +
            "/styles\" Target=\"styles.xml\"/><Relationship Id=\"rId" + std::to_string(next + 1) + "\" Type=\"" + kRel +
            "/sharedStrings\" Target=\"sharedStrings.xml\"/></Relationships>";
    // Inserting at positions 2 and 3 puts the final order at content types, root rels, workbook,
    // workbook rels, each worksheet, styles, shared strings.
    parts.insert(parts.begin() + 2, {"xl/workbook.xml", workbook});
    parts.insert(parts.begin() + 3, {"xl/_rels/workbook.xml.rels", rels});
    std::string styles = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<styleSheet xmlns=\"" +
                         std::string(kMain) + "\">";
    // The numFmt elements are inserted verbatim and only when there are any.
    if (!book.numFmts.empty()) {
        styles += "<numFmts>" + book.numFmts + "</numFmts>";
    }
    styles +=
        "<fonts count=\"1\"><font><sz val=\"11\"/><name val=\"Calibri\"/></font></fonts>"
        "<fills count=\"1\"><fill><patternFill patternType=\"none\"/></fill></fills>"
        "<borders count=\"1\"><border/></borders>"
        "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/></cellStyleXfs>"
        "<cellXfs count=\"" +
        std::to_string(book.xfNumFmts.size()) + "\">";
    // One xf per entry of xfNumFmts, so a cell's s attribute indexes that vector; the default {0}
    // gives a single general format, and only a nonzero id asks for its number format to be
    // applied.
    for (int id : book.xfNumFmts) {
        styles += "<xf numFmtId=\"" + std::to_string(id) + "\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"" +
                  (id ? " applyNumberFormat=\"1\"" : "") + "/>";
    }
    styles += "</cellXfs></styleSheet>";
    parts.emplace_back("xl/styles.xml", styles);
    // count and uniqueCount both equal the list size, and each entry goes verbatim inside its si,
    // so entries must already be escaped markup, as FromSpec makes them.
    std::string strings = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<sst xmlns=\"" +
                          std::string(kMain) + "\" count=\"" + std::to_string(book.sharedStrings.size()) +
                          "\" uniqueCount=\"" + std::to_string(book.sharedStrings.size()) + "\">";
    for (const auto& item : book.sharedStrings) {
        strings += "<si>" + item + "</si>";
    }
    strings += "</sst>";
    parts.emplace_back("xl/sharedStrings.xml", strings);
    return parts;
}

// Only the active tab, the sheets and the shared strings come from the spec; a hidden sheet gets
// the state "hidden", and the formats, date system and calcPr keep their defaults.
RawBook FromSpec(const host_contract::BookSpec& spec) {
    RawBook book;
    book.active = spec.active;
    for (const auto& sheetSpec : spec.sheets) {
        // Keying by (row, column) sorts the cells row-major, so rows come out ascending and cells
        // within a row by column whatever order the spec lists them in; a second cell at the same
        // position replaces the first one's markup.
        std::map<std::pair<int32_t, int32_t>, std::string> cells;
        for (const auto& cell : sheetSpec.cells) {
            std::string ref = host::ColumnLetters(cell.column) + std::to_string(cell.row);
            std::string xml;
            switch (cell.kind) {
                case host_contract::CellSpec::Number:
                    xml = "<c r=\"" + ref + "\"><v>" + host::ShortestText(cell.number) + "</v></c>";
                    break;
                case host_contract::CellSpec::Text:
                    // The index is the list size before the push, which is the zero-based index of
                    // the string appended next: the first text cell refers to 0.
                    xml = "<c r=\"" + ref + "\" t=\"s\"><v>" + std::to_string(book.sharedStrings.size()) + "</v></c>";
                    book.sharedStrings.push_back("<t>" + testing_support::XmlEscaped(cell.text) + "</t>");
                    break;
                case host_contract::CellSpec::Boolean:
                    // Any nonzero number is stored as true.
                    xml = "<c r=\"" + ref + "\" t=\"b\"><v>" + std::string(cell.number != 0 ? "1" : "0") + "</v></c>";
                    break;
                case host_contract::CellSpec::Formula:
                    // A formula cell carries both the escaped formula and a cached value taken
                    // from cell.number.
                    xml = "<c r=\"" + ref + "\"><f>" + testing_support::XmlEscaped(cell.text) + "</f><v>" +
                          host::ShortestText(cell.number) + "</v></c>";
                    break;
            }
            cells[{cell.row, cell.column}] = xml;
        }
        std::string data;
        // Row 0 means that no row is open yet, since rows start at 1. For cells at (1,1), (1,2)
        // and (3,1) this loop writes a row 1 holding two cells, then a row 3 holding one.
        int32_t row = 0;
        for (const auto& [position, xml] : cells) {
            if (position.first != row) {
                if (row != 0) {
                    data += "</row>";
                }
                row = position.first;
                data += "<row r=\"" + std::to_string(row) + "\">";
            }
            data += xml;
        }
        // Closes the last open row; a sheet without cells leaves data empty, which BookParts
        // writes as an empty sheetData.
        if (row != 0) {
            data += "</row>";
        }
        book.sheets.push_back({sheetSpec.name, data, sheetSpec.hidden ? "hidden" : ""});
    }
    return book;
}

}  // namespace xlsx_test
