// Small .xlsx files for tests, written part by part into a zip.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "host/host_contract.h"
#include "support/test_files.h"

namespace xlsx_test {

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

testing_support::Parts BookParts(const RawBook& book);
RawBook FromSpec(const host_contract::BookSpec& spec);

}  // namespace xlsx_test
