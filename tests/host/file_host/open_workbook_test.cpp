// The default host opens a workbook by what its bytes are, not by what its name says, and saves
// it in the format it was read in, under its own name.
#include <gtest/gtest.h>

#include "host/file_host/file_host.h"
#include "host/xlsx/xlsx_book_writer.h"
#include "support/temp_folder.h"
#include "support/test_files.h"

namespace {

using host_contract::Num;

TEST(OpenWorkbookFile, ANameThatDisagreesWithTheContentDoesNotDecide) {
    testing_support::TempFolder folder;
    // Downloads often carry the wrong extension: a real .xlsx named .xls, one with no extension.
    for (const std::string name : {"report.xls", "report.ods", "report"}) {
        SCOPED_TRACE(name);
        std::string path = folder / name;
        testing_support::WriteZip(path, xlsx_test::BookParts(xlsx_test::FromSpec({{{"S", {Num(1, 1, 2)}}}})));
        host::FileHost hostClass;
        auto app = hostClass.CreateObject();
        auto book = app->Workbooks().Open(path);
        book->Worksheets()[0]->Cells(1, 1).SetValue(5.08);
        book->Save();
        app->Quit();

        std::vector<testing_support::Entry> entries = testing_support::ReadZip(path);
        ASSERT_FALSE(entries.empty());
        EXPECT_EQ(entries[0].name, "[Content_Types].xml");
        auto again = hostClass.CreateObject();
        EXPECT_EQ(again->Workbooks().Open(path)->Worksheets()[0]->Cells(1, 1).Stored().number, 5.08);
        again->Quit();
    }
}

}  // namespace
