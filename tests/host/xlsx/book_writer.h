// Small .xlsx files for tests, written part by part into a zip with libzip, and the helpers to
// look at files before and after.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "host/host_contract.h"
#include "support/temp_folder.h"

namespace xlsx_test {

using Parts = std::vector<std::pair<std::string, std::string>>;  // entry name, content

struct RawSheet {
    std::string name;
    std::string sheetData;  // the rows, as XML
    std::string state;      // "", "hidden" or "veryHidden"
};

// A workbook given nearly as XML: enough to build every case the tests need.
struct RawBook {
    std::vector<RawSheet> sheets;
    std::vector<std::string> sharedStrings;  // the content of each si
    std::string numFmts;                     // numFmt elements
    std::vector<int> xfNumFmts = {0};        // the numFmtId of each cell format
    bool date1904 = false;
    size_t active = 0;
    std::string calcPr = "<calcPr calcId=\"191029\"/>";
};

Parts BookParts(const RawBook& book);
RawBook FromSpec(const host_contract::BookSpec& spec);

// Writes the entries, deflated, in order ("mimetype" stored). stored: all written without compression.
void WriteZip(const std::string& path, const Parts& parts, bool stored = false);
std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& bytes);
// The entries of a zip as they are stored: name, and (compressed bytes, uncompressed bytes).
struct Entry {
    std::string name;
    std::string raw;   // as stored in the archive
    std::string data;  // uncompressed
};
std::vector<Entry> ReadZip(const std::string& path);

using testing_support::TempFolder;

}  // namespace xlsx_test
