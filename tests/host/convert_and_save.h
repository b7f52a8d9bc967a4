// What the corpus tests do to each workbook file: every sheet converted by the real conversion,
// the workbook saved in place, and the cells that changed listed.
#pragma once

#include <string>
#include <vector>

#include "convert/range_conversion.h"
#include "host/host.h"

namespace host_test {

struct Converted {
    std::string sheet;
    int32_t row;
    int32_t column;
    double after;
};

inline std::vector<Converted> ConvertAndSave(host::HostClass& hostClass, const std::string& path, int conversion) {
    std::vector<Converted> converted;
    auto app = hostClass.CreateObject();
    auto book = app->Workbooks().Open(path);
    convert::RangeConversion run([conversion] { return conversion; }, host::NumberLocale::EnUs(),
                                 [&](const convert::ConvertedCell& cell) {
                                     converted.push_back({cell.sheet.Name(), cell.row, cell.column, cell.after});
                                 });
    run.ConvertEntireWorkbook(*book);
    book->Save();
    app->Quit();
    return converted;
}

}  // namespace host_test
