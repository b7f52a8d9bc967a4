// The workbook part (xl/workbook.xml): the sheets in tab order, the active tab, the date system,
// and where the calculation properties lie so that a full recalculation can be requested.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/containers/zip/splice.h"

namespace host::xlsx {

struct SheetEntry {
    std::string name;
    std::string relationshipId;
    std::string state;  // "visible", "hidden" or "veryHidden"
};

struct WorkbookPart {
    std::vector<SheetEntry> sheets;
    size_t activeTab = 0;
    bool date1904 = false;

    // calcPr: its span and attributes when present, else where it would go.
    std::string prefix;  // of the root element, for elements added to it
    std::optional<ElementSpan> calcPr;
    std::vector<std::pair<std::string, std::string>> calcPrAttributes;  // raw names as expat gives them
    uint64_t calcPrInsertAt = 0;

    // The splice that asks the application to recalculate every formula when the file is next
    // opened; none when that is already asked for.
    std::optional<Splice> FullCalcOnLoad() const;
};

// Throws XmlError, or Damage for a workbook without sheets.
WorkbookPart ParseWorkbookPart(std::string_view xml);

}  // namespace host::xlsx
