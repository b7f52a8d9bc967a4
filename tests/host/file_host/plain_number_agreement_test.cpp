// A cell's one-look answer to "which plain number do you hold" (host::Cell::PlainNumber), which
// the conversion asks of every cell first, agrees with the long way (Stored and ShowsPlainNumber)
// for every cell of every corpus workbook, in every format.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>

#include "host/file_host/file_host.h"
#include "support/corpus.h"

namespace {

std::optional<double> TheLongWay(const host::Cell& cell, const host::NumberLocale& locale) {
    host::StoredValue stored = cell.Stored();
    if (stored.kind == host::StoredKind::Number && !stored.formula && cell.ShowsPlainNumber(locale)) {
        return stored.number;
    }
    return std::nullopt;
}

TEST(PlainNumberAgreement, EveryCellOfTheCorpusAnswersAsStoredAndShowsPlainNumberDo) {
    const host::NumberLocale locales[] = {host::NumberLocale::EnUs(), {",", ".", "€"}};
    std::map<std::string, size_t> plain;  // by extension: cells that hold a plain number
    size_t cells = 0;
    host::FileHost hostClass;
    for (const std::string& name : testing_support::CorpusFiles({})) {
        SCOPED_TRACE(name);
        auto app = hostClass.CreateObject();
        try {
            auto book = app->Workbooks().Open(testing_support::CorpusPath(name));
            for (const auto& sheet : book->Worksheets()) {
                std::optional<host::Rect> used = sheet->UsedRect();
                if (!used) {
                    continue;
                }
                sheet->ForEachPresentCell(*used, [&](host::Cell& cell) {
                    ++cells;
                    for (const host::NumberLocale& locale : locales) {
                        std::optional<double> quick = cell.PlainNumber(locale);
                        std::optional<double> slow = TheLongWay(cell, locale);
                        ASSERT_EQ(quick.has_value(), slow.has_value())
                            << "row " << cell.Row() << ", column " << cell.Column();
                        if (quick) {
                            ASSERT_EQ(*quick, *slow);
                            ++plain[name.substr(name.rfind('.'))];
                        }
                    }
                });
            }
        } catch (const host::Failure&) {
            // Refused books (damaged, encrypted) have no cells to ask.
        }
        app->Quit();
    }
    // The check reached cells of every format, plain numbers among them.
    EXPECT_GT(cells, 10000u);
    for (const char* extension : {".xlsx", ".xlsb", ".xls", ".ods"}) {
        EXPECT_GT(plain[extension], 10u) << extension;
    }
}

}  // namespace
