// Converting every sheet of a workbook file as the program does, "Inch To Centimeter", and saving
// it in place: the corpus tests of every format start from this, with a copy of a corpus file, or
// expect its refusal.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

#include "convert/catalogue.h"
#include "convert/range_conversion.h"
#include "host/contract/host.h"
#include "host/file_host/file_host.h"
#include "support/corpus.h"
#include "support/temp_folder.h"
#include "support/test_files.h"

namespace corpus_test {

struct Converted {
    std::string sheet;
    int32_t row;
    int32_t column;
    double after;
};

// Opening the file at path and reading every worksheet (sheets are read when first used) fails
// with a description that starts with the file's name and says says; the file stays as it was.
// Gives the description.
inline std::string ExpectRefused(host::HostClass& hostClass, const std::string& path, const std::string& says) {
    std::string before = testing_support::ReadFile(path);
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
    EXPECT_EQ(testing_support::ReadFile(path), before);
    return description;
}

// sheetThreads: how many threads may share the workbook's sheets.
inline std::vector<Converted> ConvertAndSave(host::HostClass& hostClass, const std::string& path,
                                             size_t sheetThreads = 1) {
    static const int kInchToCentimeter = convert::IndexOfLabel("Inch To Centimeter");
    std::vector<Converted> converted;
    auto app = hostClass.CreateObject();
    auto book = app->Workbooks().Open(path);
    convert::RangeConversion conversion([] { return kInchToCentimeter; }, host::NumberLocale::EnUs(),
                                        [&](const convert::ConvertedCell& cell) {
                                            converted.push_back({cell.sheet.Name(), cell.row, cell.column, cell.after});
                                        });
    conversion.SetSheetThreads(sheetThreads);
    conversion.ConvertEntireWorkbook(*book);
    book->Save();
    app->Quit();
    return converted;
}

// Converts copies of path (beside it) with one thread and with each of threads sharing its sheets
// and their rows, and expects the same cells told in the same order and the same entries saved:
// entries as stored rather than the files' bytes, since a save dates the entries it writes. Gives
// the cells one thread told.
inline std::vector<Converted> ExpectTheSameOnThreads(host::HostClass& hostClass, const std::string& path,
                                                     std::initializer_list<size_t> threads) {
    auto convert = [&](size_t count) {
        std::string copy = path + ".copy-" + std::to_string(count);
        std::filesystem::copy_file(path, copy, std::filesystem::copy_options::overwrite_existing);
        std::vector<Converted> told = ConvertAndSave(hostClass, copy, count);
        return std::make_pair(testing_support::ReadZip(copy), told);
    };
    auto [alone, toldAlone] = convert(1);
    for (size_t count : threads) {
        SCOPED_TRACE(std::to_string(count) + " threads");
        auto [together, told] = convert(count);
        EXPECT_EQ(told.size(), toldAlone.size());
        for (size_t i = 0; i < std::min(told.size(), toldAlone.size()); ++i) {
            if (told[i].sheet != toldAlone[i].sheet || told[i].row != toldAlone[i].row ||
                told[i].column != toldAlone[i].column || told[i].after != toldAlone[i].after) {
                ADD_FAILURE() << "the cell told " << i << "th differs";
                break;
            }
        }
        EXPECT_TRUE(together == alone);
    }
    return toldAlone;
}

// A test over copies of corpus files, converted through the default host.
class CorpusTest : public ::testing::Test {
protected:
    testing_support::TempFolder folder;
    host::FileHost hostClass;

    std::string Copy(const std::string& name) { return testing_support::CopyFromCorpus(folder.Path(), name); }
    std::vector<Converted> ConvertAndSave(const std::string& path) {
        return corpus_test::ConvertAndSave(hostClass, path);
    }
};

// The python3 that imports the modules ("xlrd, openpyxl") for a cross-check, Debian's first; empty
// when none does.
inline std::string PythonWith(const std::string& modules) {
    for (const char* candidate : {"/usr/bin/python3", "python3"}) {
        std::string command = std::string(candidate) + " -c 'import " + modules + "' 2>/dev/null";
        if (std::system(command.c_str()) == 0) {
            return candidate;
        }
    }
    return {};
}

}  // namespace corpus_test
