// The workbook globals substream: what every sheet's cells are read and shown with (code page,
// date system, number formats, shared strings), the sheets in tab order and the active tab.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/number_format/format_table.h"
#include "host/xls/code_page.h"
#include "host/xls/records.h"

namespace host::xls {

struct SheetEntry {
    enum Type : uint8_t { Worksheet = 0, MacroSheet = 1, Chart = 2, VbModule = 6 };
    std::string name;
    uint32_t bof = 0;  // the stream offset of its substream's BOF record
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
    uint32_t end = 0;  // past the globals' EOF record
};

// The BIFF version of a workbook stream, from its first record (BOF of the globals). Throws
// BiffDamage when the stream does not start with one of BIFF5 or BIFF8.
Biff StreamVersion(std::string_view stream);

// Reads the globals at the start of stream. Stops at FILEPASS (encrypted set). Throws
// BiffDamage.
Globals ReadGlobals(std::string_view stream);

}  // namespace host::xls
