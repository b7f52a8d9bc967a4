// Converting every sheet of a workbook file as the program does, "Inch To Centimeter", and saving
// it in place: the corpus tests of every format start from this.
#pragma once

#include <string>
#include <vector>

#include "convert/catalogue.h"
#include "convert/range_conversion.h"
#include "host/host.h"

namespace corpus_test {

struct Converted {
    std::string sheet;
    int32_t row;
    int32_t column;
    double after;
};

inline std::vector<Converted> ConvertAndSave(host::HostClass& hostClass, const std::string& path) {
    static const int kInchToCentimeter = convert::IndexOfLabel("Inch To Centimeter");
    std::vector<Converted> converted;
    auto app = hostClass.CreateObject();
    auto book = app->Workbooks().Open(path);
    convert::RangeConversion conversion([] { return kInchToCentimeter; }, host::NumberLocale::EnUs(),
                                        [&](const convert::ConvertedCell& cell) {
                                            converted.push_back({cell.sheet.Name(), cell.row, cell.column, cell.after});
                                        });
    conversion.ConvertEntireWorkbook(*book);
    book->Save();
    app->Quit();
    return converted;
}

}  // namespace corpus_test
