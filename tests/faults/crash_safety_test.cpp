// A workbook saved in place is, whatever happens to the process or the disk during the save, either
// its original bytes or the complete converted workbook, and what a failed save leaves behind does
// not get in the way of the next run.
//
// QUORVANE_KILLS sets the number of kills (default 12), QUORVANE_FAULT_ROWS the workbook's size,
// QUORVANE_FAULT_SEED repeats a run's random moments.
#include <sys/stat.h>

#include <csignal>
#include <thread>
#include <type_traits>

#include "faults/fault_fixture.h"
#include "faults/folder_watch.h"
#include "faults/numbers_book.h"
#include "support/test_files.h"

namespace faults {
namespace {

using std::chrono::microseconds;
using std::chrono::milliseconds;

// Every test runs on a large workbook of each format, holding the same numbers.
struct XlsxBook {
    static constexpr char kName[] = "book.xlsx";
    // About 37 bytes of sheet XML a cell: the default makes some 40 MB.
    static testing_support::Parts Parts(int rows) { return xlsx_test::BookParts(NumbersXlsx(rows, 10)); }
};
struct XlsbBook {
    static constexpr char kName[] = "book.xlsb";
    static testing_support::Parts Parts(int rows) { return xlsb_test::BookParts(NumbersXlsb(rows, 10)); }
};
struct OdsBook {
    static constexpr char kName[] = "book.ods";
    // An .ods cell takes three times the bytes of an .xlsx one: a third of the rows.
    static testing_support::Parts Parts(int rows) { return ods_test::BookParts(NumbersOds(std::max(rows / 3, 2), 10)); }
};

// And as an .xls workbook, in a compound file: as many rows as the format holds.
struct XlsBook {
    static constexpr char kName[] = "book.xls";
    static std::string File(int rows) {
        return xls_test::Compound(xls_test::BookStream(NumbersXls(std::min(rows, 65000), 10)));
    }
};

template <typename Format>
class SaveUnderFaults : public FaultTest {
public:
    static void SetUpTestSuite() {
        if constexpr (requires { Format::File(0); }) {
            SetUpFile(Format::kName, Format::File(Rows()), CompoundStreams);
        } else {
            SetUpBook(Format::kName, Format::Parts(Rows()));
        }
    }
};
using Formats = ::testing::Types<XlsxBook, XlsbBook, OdsBook, XlsBook>;
TYPED_TEST_SUITE(SaveUnderFaults, Formats);

// How a failure names the workbook: by its full path, quoted.
std::string Named(const std::string& path) {
    return "\"" + path + "\"";
}

TYPED_TEST(SaveUnderFaults, KilledAtRandomMomentsLeavesTheOriginalOrTheConvertedWorkbook) {
    const int kills = EnvironmentNumber("QUORVANE_KILLS", 12);
    std::string book = this->FreshBook(this->folder);
    int landed = 0, inSave = 0, original = 0, converted = 0, finishedFirst = 0;
    for (int attempt = 0; landed < kills && attempt < kills * 4; ++attempt) {
        testing_support::WriteFile(book, this->s_original);
        FolderWatch watch(this->folder.Path());
        ChildProcess child(ConvertCommand(book));
        // Three kills in four aim at the writing of the new file: after it is first written, within the time
        // that takes. The others fall anywhere in the run.
        bool aimAtSave = this->s_saveTime.count() > 0 && this->random() % 4 != 0;
        microseconds span = aimAtSave ? this->s_saveTime + this->s_saveTime / 10 : this->s_runTime;
        if (aimAtSave && !watch.WaitForWriting(milliseconds(120000))) {
            ADD_FAILURE() << "the save did not start";
            break;
        }
        std::this_thread::sleep_for(microseconds(static_cast<int64_t>(this->random() % span.count())));
        child.Kill();
        ChildEnd end = child.Wait();
        if (end.signal != SIGKILL) {
            ++finishedFirst;
            EXPECT_EQ(end.exitCode, 0) << end.output;
            continue;
        }
        ++landed;
        inSave += aimAtSave;
        (this->ExpectOriginalOrConverted(book) == FaultTest::State::Original ? original : converted)++;
        if (this->HasFailure()) {
            break;
        }

        // Whatever the kill left must not trip the next run.
        ChildEnd second = ChildProcess(ConvertCommand(book)).Wait();
        ASSERT_TRUE(second.exited && second.exitCode == 0)
            << "after a kill the next run fails with leftovers "
            << ::testing::PrintToString(this->Leftovers(this->folder)) << ": " << second.output;
    }
    std::printf(
        "[ kills    ] %d landed (%d aimed at the save), %d left the original, %d the converted workbook; "
        "%d runs ended before their kill; %zu files left behind\n",
        landed, inSave, original, converted, finishedFirst, this->Leftovers(this->folder).size());
    EXPECT_EQ(landed, kills) << "too many runs ended before their kill";
}

// A full disk, as a file size limit that fails the writes: the run fails naming the file, the
// workbook stays as it was, and nothing is left behind.
TYPED_TEST(SaveUnderFaults, FullDiskFailsCleanly) {
    std::string book = this->FreshBook(this->folder);
    size_t size = this->s_original.size();
    for (rlim_t limit : {rlim_t{0}, rlim_t{4096}, rlim_t{size / 2}, rlim_t{size - 1}, rlim_t{size + size / 2}}) {
        SCOPED_TRACE("file size limit " + std::to_string(limit));
        testing_support::WriteFile(book, this->s_original);
        ChildOptions options;
        options.arguments = ConvertCommand(book);
        options.fileSizeLimit = limit;
        ChildEnd end = ChildProcess(options).Wait();
        if (end.exited && end.exitCode == 0) {
            // The limit was above what the save writes.
            EXPECT_EQ(this->ExpectOriginalOrConverted(book), FaultTest::State::Converted);
        } else {
            EXPECT_TRUE(end.exited && end.exitCode == 1) << "signal " << end.signal << ": " << end.output;
            EXPECT_NE(end.output.find(Named(book)), std::string::npos) << end.output;
            EXPECT_EQ(testing_support::ReadFile(book), this->s_original);
        }
        EXPECT_EQ(this->Leftovers(this->folder), std::vector<std::string>{});
    }
    ChildEnd free = ChildProcess(ConvertCommand(book)).Wait();
    EXPECT_EQ(free.exitCode, 0) << free.output;
}

// A folder the user may not write to: as root too, the child gives up the right to ignore that.
TYPED_TEST(SaveUnderFaults, ReadOnlyFolderFailsCleanly) {
    if (!CanWithholdPermissionOverride()) {
        GTEST_SKIP() << "running as root without the right to drop CAP_DAC_OVERRIDE; permissions cannot be enforced";
    }
    std::string book = this->FreshBook(this->folder);
    chmod(this->folder.Path().c_str(), 0555);
    ChildOptions options;
    options.arguments = ConvertCommand(book);
    options.withoutOverridingPermissions = true;
    ChildEnd end = ChildProcess(options).Wait();
    EXPECT_TRUE(end.exited && end.exitCode == 1) << end.output;
    EXPECT_NE(end.output.find(Named(book)), std::string::npos) << end.output;
    EXPECT_EQ(testing_support::ReadFile(book), this->s_original);
    EXPECT_EQ(this->Leftovers(this->folder), std::vector<std::string>{});
}

}  // namespace
}  // namespace faults
