// The shared host behaviour, run against real files.
#include <gtest/gtest.h>

#include "host/file_host/file_host.h"
#include "host/host_contract.h"
#include "host/xlsx/xlsx_book_writer.h"
#include "support/temp_folder.h"
#include "support/test_files.h"

namespace {

// Runs the shared HostContract typed suite on real files: each book spec becomes an .xlsx file in
// a temporary folder, opened through one FileHost.
class XlsxFixture {
public:
    host::HostClass& Host() { return m_host; }

    std::string Make(const host_contract::BookSpec& spec) {
        // The counter gives each Make call its own file name, book1.xlsx, book2.xlsx and so on, so
        // earlier files are never overwritten.
        std::string path = m_folder / ("book" + std::to_string(++m_made) + ".xlsx");
        testing_support::WriteZip(path, xlsx_test::BookParts(xlsx_test::FromSpec(spec)));
        return path;
    }

    // The fingerprint is the file's whole content, so any changed byte shows.
    std::string Fingerprint(const std::string& path) { return testing_support::ReadFile(path); }
    // Make only writes names beginning with "book", so this path is never created by it.
    std::string Missing() { return m_folder / "missing.xlsx"; }

private:
    testing_support::TempFolder m_folder;
    host::FileHost m_host;
    int m_made = 0;
};

}  // namespace

namespace host_contract {
INSTANTIATE_TYPED_TEST_SUITE_P(Xlsx, HostContract, XlsxFixture);
}  // namespace host_contract

TEST(XlsxHost, InputBoxAsksThePromptItWasGiven) {
    testing_support::TempFolder folder;
    std::string path = folder / "book.xlsx";
    testing_support::WriteZip(path,
                              xlsx_test::BookParts(xlsx_test::FromSpec({{{"S", {host_contract::Num(2, 2, 1)}}}})));
    std::string asked;
    // The callback answers in place of a user: it records the prompt and returns cell B2 of the
    // first worksheet of the first open workbook.
    host::FileHost hostClass([&](host::Application& app, const std::string& prompt) -> std::optional<host::Range> {
        asked = prompt;
        return app.Workbooks().Item(1)->Worksheets()[0]->Cells(2, 2);
    });
    auto app = hostClass.CreateObject();
    app->Workbooks().Open(path);
    app->SetVisible(true);
    std::optional<host::Range> range = app->InputBox("Highlight", 8);
    ASSERT_TRUE(range);
    EXPECT_EQ(range->Address(), "B2");
    EXPECT_EQ(asked, "Highlight");
    app->Quit();
}
