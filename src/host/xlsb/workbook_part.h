// The workbook part (xl/workbook.bin): the sheets in tab order with their states, the active tab,
// the date system, and where the calculation properties lie so that a full recalculation can be
// requested.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/containers/zip/splice.h"

namespace host::xlsb {

struct SheetEntry {
    std::string name;
    std::string relationshipId;
    uint32_t state = 0;  // 0 visible, 1 hidden, 2 very hidden
};

struct WorkbookPart {
    std::vector<SheetEntry> sheets;
    size_t activeTab = 0;
    bool date1904 = false;
    // The byte of the calculation properties that holds the full-calculation-on-load flag (bit 0),
    // and its value; none when the workbook has no calculation properties.
    std::optional<uint64_t> calcFlagsAt;
    uint8_t calcFlags = 0;

    // The edit that asks the application to recalculate every formula when the file is next
    // opened; none when that is already asked for or cannot be.
    std::optional<Splice> FullCalcOnLoad() const;
};

// Throws RecordError for records that cannot be read or a workbook without sheets.
WorkbookPart ParseWorkbookPart(std::string_view bytes);

}  // namespace host::xlsb
