// Small .ods packages for tests: content.xml given nearly as XML, the rest filled in.
#pragma once

#include <string>
#include <vector>

#include "host/host_contract.h"
#include "support/test_files.h"

namespace ods_test {

struct RawTable {
    std::string name;
    std::string rows;  // table:table-row elements
    bool hidden = false;
    std::string columns = "<table:table-column table:number-columns-repeated=\"1024\"/>";
};

struct RawBook {
    std::vector<RawTable> tables;
    std::string automaticStyles;  // of content.xml: cell styles and data styles
    std::string styles;           // office:styles of styles.xml
    std::string active;           // settings.xml's ActiveTable; no settings.xml when empty
    std::string nullDate;         // table:null-date, when not the default
    std::string generator = "LibreOffice/7.4.7.2$Linux_X86_64 LibreOffice_project/40$Build-2";
};

// The root element's namespace declarations, as LibreOffice writes them.
extern const char kNamespaces[];

testing_support::Parts BookParts(const RawBook& book);
RawBook FromSpec(const host_contract::BookSpec& spec);
// One cell's markup: a float, string, boolean or formula (of "B3*2" as "of:=[.B3]*2") cell.
std::string CellXml(const host_contract::CellSpec& cell);
// A float cell with a style and the writer's own text.
std::string FloatCell(double value, const std::string& style = {}, const std::string& shown = {});

// content.xml of an .ods file.
std::string ContentOf(const std::string& path);

}  // namespace ods_test
