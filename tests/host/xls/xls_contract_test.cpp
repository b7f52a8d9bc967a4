// The shared host behaviour, run against .xls files (BIFF8 and BIFF5) made by the test writer.
#include <gtest/gtest.h>

#include "host/file_host/file_host.h"
#include "host/host_contract.h"
#include "host/xls/xls_book_writer.h"
#include "support/temp_folder.h"
#include "support/test_files.h"

namespace {

// kBiff5 picks the format Make writes: BIFF5 keeps text in LABEL records, BIFF8 in shared strings.
template <bool kBiff5>
class XlsFixture {
public:
    // Row limit of the format: 16384 for BIFF5, 65536 for BIFF8.
    static constexpr int32_t kLastRow = kBiff5 ? 16384 : 65536;
    static constexpr int32_t kLastColumn = 256;

    host::HostClass& Host() { return m_host; }

    std::string Make(const host_contract::BookSpec& spec) {
        // The counter gives each call its own name (book1.xls, book2.xls, ...), so earlier files
        // stay as they were.
        std::string path = m_folder / ("book" + std::to_string(++m_made) + ".xls");
        xls_test::WriteBook(path, xls_test::FromSpec(spec, kBiff5));
        return path;
    }

    // The whole file's bytes, so any change a save makes shows.
    std::string Fingerprint(const std::string& path) { return testing_support::ReadFile(path); }
    std::string Missing() { return m_folder / "missing.xls"; }

private:
    testing_support::TempFolder m_folder;
    host::FileHost m_host;
    int m_made = 0;
};

using Biff8Fixture = XlsFixture<false>;
using Biff5Fixture = XlsFixture<true>;

}  // namespace

namespace host_contract {
// The shared suite runs once per format, as Xls and Xls5.
INSTANTIATE_TYPED_TEST_SUITE_P(Xls, HostContract, Biff8Fixture);
INSTANTIATE_TYPED_TEST_SUITE_P(Xls5, HostContract, Biff5Fixture);
}  // namespace host_contract
