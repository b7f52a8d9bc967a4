// The shared host behaviour, run against .xlsb files.
#include <gtest/gtest.h>

#include "host/file_host/file_host.h"
#include "host/host_contract.h"
#include "host/xlsb/xlsb_book_writer.h"
#include "support/temp_folder.h"
#include "support/test_files.h"

namespace {

class XlsbFixture {
public:
    host::HostClass& Host() { return m_host; }

    std::string Make(const host_contract::BookSpec& spec) {
        // The counter gives each made book its own name, so files made earlier in the same test
        // stay as they were.
        std::string path = m_folder / ("book" + std::to_string(++m_made) + ".xlsb");
        testing_support::WriteZip(path, xlsb_test::BookParts(xlsb_test::FromSpec(spec)));
        return path;
    }

    // The whole file's bytes are the fingerprint, so a change to any byte counts.
    std::string Fingerprint(const std::string& path) { return testing_support::ReadFile(path); }
    std::string Missing() { return m_folder / "missing.xlsb"; }

private:
    testing_support::TempFolder m_folder;
    host::FileHost m_host;
    int m_made = 0;
};

}  // namespace

namespace host_contract {
INSTANTIATE_TYPED_TEST_SUITE_P(Xlsb, HostContract, XlsbFixture);
}  // namespace host_contract
