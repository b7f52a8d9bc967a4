// Every row of the corpus books in which Excel itself wrote down what TEXT(value, code) shows.
#include <gtest/gtest.h>

#include <cctype>
#include <charconv>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>

#include "host/text/number_format/number_format.h"
#include "host/text/number_format/number_format_corpus_book.h"

namespace {

using host::numfmt::NumberFormat;

// Rows where this renderer knowingly differs from the cached TEXT() result, and why.
struct KnownDifference {
    // Name of the corpus book, compared exactly with the test's parameter.
    std::string_view book;
    int row;
    std::string_view reason;
};

// A listed row that starts matching Excel is reported as a failure, so rows that no longer differ
// cannot stay in this table.
constexpr KnownDifference kKnownDifferences[] = {
    {"poi__GeneralFormatTests.xlsx", 27,
     "TEXT() spells 1E-09 out as 0.000000001; a cell of standard width shows numbers below 1E-04 in scientific "
     "notation"},
    {"poi__GeneralFormatTests.xlsx", 61, "as row 27, negative"},
};

// Searches the short table in order and returns null when the book and row are not listed.
const KnownDifference* FindKnown(std::string_view book, int row) {
    for (const KnownDifference& known : kKnownDifferences) {
        if (known.book == book && known.row == row) {
            return &known;
        }
    }
    return nullptr;
}

// Quotes make leading and trailing spaces visible in failure messages, and these matter when a
// renderer pads with spaces.
std::string Quoted(std::string_view text) {
    return "'" + std::string(text) + "'";
}

class CorpusBook : public testing::TestWithParam<const char*> {};

TEST_P(CorpusBook, EveryRowShowsAsExcelShowsIt) {
    const std::string name = GetParam();
    // The parameter names a file in QUORVANE_CORPUS_DIR whose sheet Tests holds Excel's text in
    // column A, the code in B and the value in C; ReadSheet throws when the file cannot be read,
    // which fails the test.
    corpus::Book book = corpus::ReadSheet(std::string(QUORVANE_CORPUS_DIR) + "/" + name, "Tests");
    int checked = 0;
    int passed = 0;
    int known = 0;
    std::ostringstream failures;
    for (const auto& [row, cells] : book.rows) {
        auto code = cells.find("B");
        if (row == 1 || code == cells.end() || code->second.value.empty()) {
            continue;  // the header, and blank separator rows
        }
        ++checked;
        auto expectedCell = cells.find("A");
        // When there is no expected cell, the expected text is the empty string.
        std::string expected = expectedCell == cells.end() ? std::string() : expectedCell->second.value;
        auto valueCell = cells.find("C");
        // When there is no value cell, a default BookCell is used: a Text cell with empty text,
        // rendered through FormatText.
        corpus::BookCell value = valueCell == cells.end() ? corpus::BookCell{} : valueCell->second;

        NumberFormat format = NumberFormat::Parse(code->second.value);
        std::string actual;
        std::string shownValue = value.value;
        switch (value.kind) {
            case corpus::BookCell::Kind::Number: {
                double number = 0;
                // The from_chars result is not checked, so stored text that does not parse leaves
                // number at 0.
                std::from_chars(value.value.data(), value.value.data() + value.value.size(), number);
                actual = format.Format(number, host::NumberLocale::EnUs(), book.date1904);
                break;
            }
            case corpus::BookCell::Kind::Boolean:
                // Booleans are stored as 1 or 0 but rendered as the words TRUE and FALSE through
                // the text section, and a failure message shows that word.
                shownValue = value.value == "1" ? "TRUE" : "FALSE";
                actual = format.FormatText(shownValue);
                break;
            default:
                actual = format.FormatText(value.value);
                break;
        }
        const KnownDifference* difference = FindKnown(name, row);
        // A match on a listed row counts as neither passed nor known and is reported; a mismatch
        // on a listed row counts as known.
        if (actual == expected) {
            if (difference != nullptr) {
                failures << "  row " << row << " now matches Excel: drop it from the known differences\n";
            } else {
                ++passed;
            }
        } else if (difference != nullptr) {
            ++known;
        } else {
            failures << "  row " << row << ": code " << Quoted(code->second.value) << ", value " << shownValue
                     << ": shows " << Quoted(actual) << ", Excel " << Quoted(expected) << "\n";
        }
    }
    std::cout << name << ": " << passed << " of " << checked << " rows as Excel, " << known << " known differences\n";
    // If the reader gave almost no rows, an empty failure list would prove nothing, so too few
    // checked rows fails the test.
    EXPECT_GT(checked, 20) << name << ": too few rows read";
    EXPECT_TRUE(failures.str().empty()) << name << ":\n" << failures.str();
}

std::string TestName(const testing::TestParamInfo<const char*>& info) {
    std::string name = info.param;
    std::string out;
    // Drops the first five characters and everything from the first dot, then keeps letters and
    // digits only: poi__NumberFormatTests.xlsx gives NumberFormatTests.
    for (char c : name.substr(5, name.find('.') - 5)) {
        if (std::isalnum(static_cast<unsigned char>(c))) {
            out += c;
        }
    }
    return out;
}

INSTANTIATE_TEST_SUITE_P(Excel, CorpusBook,
                         testing::Values("poi__NumberFormatTests.xlsx", "poi__GeneralFormatTests.xlsx",
                                         "poi__DateFormatTests.xlsx", "poi__TextFormatTests.xlsx",
                                         "poi__FormatChoiceTests.xlsx"),
                         TestName);

}  // namespace
