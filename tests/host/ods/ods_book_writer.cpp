/*
 * Builds the text of .ods packages for tests. FromSpec turns a contract BookSpec into a RawBook of
 * table-row XML, using CellXml for each cell and Repeated for gaps. BookParts wraps a RawBook into
 * the named parts of a package: mimetype, content, styles, meta, settings when a sheet is active,
 * and the manifest. ContentOf reads content.xml back out of a written archive.
 */
#include "host/ods/ods_book_writer.h"

#include <map>
#include <regex>

#include "host/text/number_text.h"
#include "support/test_files.h"
#include "support/xml_text.h"

namespace ods_test {

// Declared on the root of each part, so table rows, styles and settings supplied in a RawBook may
// use any of these prefixes.
const char kNamespaces[] =
    "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
    "xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\" "
    "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
    "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
    "xmlns:fo=\"urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0\" "
    "xmlns:number=\"urn:oasis:names:tc:opendocument:xmlns:datastyle:1.0\" "
    "xmlns:of=\"urn:oasis:names:tc:opendocument:xmlns:of:1.2\" "
    "xmlns:meta=\"urn:oasis:names:tc:opendocument:xmlns:meta:1.0\" "
    "xmlns:config=\"urn:oasis:names:tc:opendocument:xmlns:config:1.0\" "
    "xmlns:calcext=\"urn:org:documentfoundation:names:experimental:calc:xmlns:calcext:1.0\" "
    "xmlns:loext=\"urn:org:documentfoundation:names:experimental:office:xmlns:loext:1.0\"";

namespace {

// A count of one adds nothing, since a single row or cell needs no attribute;
// Repeated("number-rows-repeated", 3) gives ` table:number-rows-repeated="3"`.
std::string Repeated(const char* attribute, int64_t count) {
    return count > 1 ? std::string(" table:") + attribute + "=\"" + std::to_string(count) + "\"" : std::string();
}

}  // namespace

// The value is written in its shortest text form, and the paragraph shows that same text unless
// shown is given, in which case it is escaped. An empty style leaves the style attribute out.
std::string FloatCell(double value, const std::string& style, const std::string& shown) {
    std::string number = host::ShortestText(value);
    return "<table:table-cell" + (style.empty() ? std::string() : " table:style-name=\"" + style + "\"") +
           " office:value-type=\"float\" office:value=\"" + number + "\" calcext:value-type=\"float\"><text:p>" +
           (shown.empty() ? number : testing_support::XmlEscaped(shown)) + "</text:p></table:table-cell>";
}

std::string CellXml(const host_contract::CellSpec& cell) {
    using Kind = host_contract::CellSpec;
    std::string number = host::ShortestText(cell.number);
    switch (cell.kind) {
        case Kind::Number:
            return FloatCell(cell.number);
        case Kind::Text:
            return "<table:table-cell office:value-type=\"string\" calcext:value-type=\"string\"><text:p>" +
                   testing_support::XmlEscaped(cell.text) + "</text:p></table:table-cell>";
        case Kind::Boolean:
            return std::string("<table:table-cell office:value-type=\"boolean\" office:boolean-value=\"") +
                   (cell.number != 0 ? "true" : "false") + "\" calcext:value-type=\"boolean\"><text:p>" +
                   (cell.number != 0 ? "TRUE" : "FALSE") + "</text:p></table:table-cell>";
        case Kind::Formula: {
            // Cell references, with or without $, become OpenFormula references, so "SUM(A1:$B$2)"
            // turns into "SUM([.A1]:[.B2])". The spec's number serves as the cached float value
            // and as its shown text.
            std::string formula = std::regex_replace(cell.text, std::regex("\\$?([A-Z]{1,3})\\$?([0-9]+)"), "[.$1$2]");
            return "<table:table-cell table:formula=\"of:=" + testing_support::XmlEscaped(formula) +
                   "\" office:value-type=\"float\" office:value=\"" + number +
                   "\" calcext:value-type=\"float\"><text:p>" + number + "</text:p></table:table-cell>";
        }
    }
    // Reached only for a kind the switch does not list, giving an empty string.
    return {};
}

RawBook FromSpec(const host_contract::BookSpec& spec) {
    RawBook book;
    for (const auto& sheet : spec.sheets) {
        // The maps sort cells by row and column; a position given twice keeps the later spec.
        std::map<int32_t, std::map<int32_t, const host_contract::CellSpec*>> rows;
        for (const auto& cell : sheet.cells) {
            rows[cell.row][cell.column] = &cell;
        }
        RawTable table{sheet.name, {}, sheet.hidden};
        int32_t nextRow = 1;
        for (const auto& [row, cells] : rows) {
            // A gap becomes one repeated empty row. With cells on rows 1 and 5, nextRow is 2 after
            // row 1, so one row repeated 3 times covers rows 2 to 4; a one-row gap gets no repeat
            // attribute.
            if (row > nextRow) {
                table.rows += "<table:table-row" + Repeated("number-rows-repeated", row - nextRow) +
                              "><table:table-cell/></table:table-row>";
            }
            table.rows += "<table:table-row>";
            int32_t nextColumn = 1;
            for (const auto& [column, cell] : cells) {
                // Column gaps are filled the same way with one empty cell, repeated when the gap
                // is wider than one column.
                if (column > nextColumn) {
                    table.rows += "<table:table-cell" + Repeated("number-columns-repeated", column - nextColumn) + "/>";
                }
                table.rows += CellXml(*cell);
                nextColumn = column + 1;
            }
            table.rows += "</table:table-row>";
            nextRow = row + 1;
        }
        // A sheet with no cells still gets one empty row.
        if (table.rows.empty()) {
            table.rows = "<table:table-row><table:table-cell/></table:table-row>";
        }
        book.tables.push_back(std::move(table));
    }
    // An active index beyond the sheets leaves active empty, and then no settings.xml part or
    // manifest entry is written.
    if (spec.active < spec.sheets.size()) {
        book.active = spec.sheets[spec.active].name;
    }
    return book;
}

testing_support::Parts BookParts(const RawBook& book) {
    const std::string head = std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
    // The two table styles differ only in table:display, and each table takes taHidden or ta1 from
    // its hidden flag.
    std::string content = head + "<office:document-content " + kNamespaces +
                          " office:version=\"1.3\"><office:automatic-styles>"
                          "<style:style style:name=\"ta1\" style:family=\"table\"><style:table-properties "
                          "table:display=\"true\"/></style:style>"
                          "<style:style style:name=\"taHidden\" style:family=\"table\"><style:table-properties "
                          "table:display=\"false\"/></style:style>" +
                          book.automaticStyles + "</office:automatic-styles><office:body><office:spreadsheet>";
    // The calculation settings appear only when a null date is set.
    if (!book.nullDate.empty()) {
        content += "<table:calculation-settings><table:null-date table:date-value=\"" + book.nullDate +
                   "\"/></table:calculation-settings>";
    }
    for (const RawTable& table : book.tables) {
        content += "<table:table table:name=\"" + testing_support::XmlEscaped(table.name) + "\" table:style-name=\"" +
                   (table.hidden ? "taHidden" : "ta1") + "\">" + table.columns + table.rows + "</table:table>";
    }
    content += "</office:spreadsheet></office:body></office:document-content>";
    std::string styles = head + "<office:document-styles " + kNamespaces + " office:version=\"1.3\"><office:styles>" +
                         "<style:style style:name=\"Default\" style:family=\"table-cell\"/>" + book.styles +
                         "</office:styles></office:document-styles>";
    std::string meta = head + "<office:document-meta " + kNamespaces +
                       " office:version=\"1.3\"><office:meta><meta:generator>" + book.generator +
                       "</meta:generator></office:meta></office:document-meta>";
    std::string manifest = head +
                           "<manifest:manifest xmlns:manifest=\"urn:oasis:names:tc:opendocument:xmlns:manifest:1.0\" "
                           "manifest:version=\"1.3\"><manifest:file-entry manifest:full-path=\"/\" "
                           "manifest:media-type=\"application/vnd.oasis.opendocument.spreadsheet\"/>"
                           "<manifest:file-entry manifest:full-path=\"content.xml\" manifest:media-type=\"text/xml\"/>"
                           "<manifest:file-entry manifest:full-path=\"styles.xml\" manifest:media-type=\"text/xml\"/>"
                           "<manifest:file-entry manifest:full-path=\"meta.xml\" manifest:media-type=\"text/xml\"/>" +
                           std::string(book.active.empty() ? ""
                                                           : "<manifest:file-entry manifest:full-path=\"settings.xml\" "
                                                             "manifest:media-type=\"text/xml\"/>") +
                           "</manifest:manifest>";
    // mimetype comes first in the list, and the manifest is added last, after any settings.
    testing_support::Parts parts = {{"mimetype", "application/vnd.oasis.opendocument.spreadsheet"},
                                    {"content.xml", content},
                                    {"styles.xml", styles},
                                    {"meta.xml", meta}};
    // The settings part names the active table by name, under the same condition the manifest uses
    // for listing it.
    if (!book.active.empty()) {
        parts.push_back(
            {"settings.xml",
             head + "<office:document-settings " + kNamespaces +
                 " office:version=\"1.3\"><office:settings><config:config-item-set config:name=\"ooo:view-settings\">"
                 "<config:config-item-map-indexed config:name=\"Views\"><config:config-item-map-entry>"
                 "<config:config-item config:name=\"ViewId\" config:type=\"string\">view1</config:config-item>"
                 "<config:config-item config:name=\"ActiveTable\" config:type=\"string\">" +
                 testing_support::XmlEscaped(book.active) +
                 "</config:config-item></config:config-item-map-entry></config:config-item-map-indexed>"
                 "</config:config-item-set></office:settings></office:document-settings>"});
    }
    parts.push_back({"META-INF/manifest.xml", manifest});
    return parts;
}

// Gives an empty string when the archive has no content.xml entry.
std::string ContentOf(const std::string& path) {
    for (const auto& entry : testing_support::ReadZip(path)) {
        if (entry.name == "content.xml") {
            return entry.data;
        }
    }
    return {};
}

}  // namespace ods_test
