// The workbook globals substream: what every sheet's cells are read and shown with (code page,
// date system, number formats, shared strings), the sheets in tab order and the active tab.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/text/number_format/format_table.h"
#include "host/xls/code_page.h"
#include "host/xls/records.h"
#include "host/xls/stream_edits.h"

namespace host::xls {

struct SheetEntry {
    enum Type : uint8_t { Worksheet = 0, MacroSheet = 1, Chart = 2, VbModule = 6 };
    std::string name;
    uint32_t bof = 0;   // the stream offset of its substream's BOF record
    uint8_t state = 0;  // 0 visible, 1 hidden, 2 very hidden
    uint8_t type = Worksheet;
};

struct Globals {
    Biff biff = Biff::V8;
    bool encrypted = false;  // FILEPASS: everything after it is unreadable without the password
    bool date1904 = false;
    std::unique_ptr<CodePage> codePage;
    numfmt::FormatTable formats;
    std::vector<std::string> strings;  // the shared string table (BIFF8)
    std::vector<SheetEntry> sheets;    // every sheet, in tab order
    uint16_t activeTab = 0;
    uint32_t recalcId = 0;  // offset of the RECALCID record (Excel 2007 on); 0 when there is none
    uint32_t end = 0;       // past the globals' EOF record
};

// The BIFF version of a workbook stream, from its first record (BOF of the globals). Throws
// BiffDamage when the stream does not start with one of BIFF5 or BIFF8.
Biff StreamVersion(std::string_view stream);

// Reads the globals at the start of stream. Stops at FILEPASS (encrypted set). Throws
// BiffDamage.
Globals ReadGlobals(std::string_view stream);

// Whether a sheet of any kind holds a formula, from the stream's record types alone.
bool HoldsFormulas(const Globals& globals, std::string_view stream);

// Has the application recalculate every formula when it next opens the workbook, for formulas
// that depend on changed cells: RECALCID names the calculation engine that computed the results
// in the file, and one older than the application's (0) makes it recalculate all of them. A
// workbook without RECALCID was saved before Excel 2007 and is recalculated anyway; LibreOffice
// recalculates .xls files when it opens them.
void RequestRecalculation(const Globals& globals, std::string_view stream, StreamEdits& edits);

}  // namespace host::xls
