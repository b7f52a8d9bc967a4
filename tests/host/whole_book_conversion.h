// Converting every sheet of a workbook file as the program does, "Inch To Centimeter", and saving
// it in place: the corpus tests of every format start from this, with a copy of a corpus file, or
// expect its refusal.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "convert/catalogue.h"
#include "convert/range_conversion.h"
#include "host/contract/host.h"

namespace corpus_test {

struct Converted {
    std::string sheet;
    int32_t row;
    int32_t column;
    double after;
};

// The corpus file name (relative to the corpus folder) copied into folder under its own name, and
// writable there.
inline std::string CopyFromCorpus(const std::string& folder, const std::string& name) {
    namespace fs = std::filesystem;
    std::string path = folder + "/" + fs::path(name).filename().string();
    fs::copy_file(std::string(QUORVANE_CORPUS_DIR) + "/" + name, path, fs::copy_options::overwrite_existing);
    fs::permissions(path, fs::perms::owner_write, fs::perm_options::add);
    return path;
}

// Opening the file at path and reading every worksheet (sheets are read when first used) fails
// with a description that starts with the file's name and says says; the file stays as it was.
// Gives the description.
inline std::string ExpectRefused(host::HostClass& hostClass, const std::string& path, const std::string& says) {
    std::ifstream in(path, std::ios::binary);
    std::string before((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string description;
    auto app = hostClass.CreateObject();
    try {
        auto book = app->Workbooks().Open(path);
        for (const auto& sheet : book->Worksheets()) {
            sheet->UsedRect();
        }
        ADD_FAILURE() << "was accepted";
    } catch (const host::Failure& failure) {
        description = failure.Description();
        EXPECT_NE(description.find(says), std::string::npos) << description;
        EXPECT_EQ(description.rfind("\"" + path + "\" ", 0), 0u) << description;
    }
    app->Quit();
    std::ifstream again(path, std::ios::binary);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(again)), std::istreambuf_iterator<char>()), before);
    return description;
}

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
