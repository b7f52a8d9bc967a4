#include "convert/range_conversion.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <optional>
#include <system_error>
#include <thread>

#include "convert/catalogue.h"
#include "convert/numeric_text.h"

namespace convert {

namespace {

// A converted cell that waits to be told to the observer; its sheet is its list's.
struct KeptCell {
    int32_t row;
    int32_t column;
    double before;
    double after;
};

// Ends the walk of a sheet whose cells would never be told: an earlier sheet has failed.
struct Abandoned {};

// The block a sheet's conversion walks: from A1 to the last used row and column.
host::Rect WalkedRect(const host::Range& used) {
    return {1, 1, used.Row() + used.RowsCount() - 1, used.Column() + used.ColumnsCount() - 1};
}

// Whether a number shown as a plain number passes the numeric test as it is.
bool InPlainRange(double number) {
    double magnitude = std::fabs(number);
    return magnitude == 0 || (magnitude >= kSmallestPlainMagnitude && magnitude <= kLargestPlainMagnitude);
}

host::Failure AtCell(const host::Failure& failure, const host::Worksheet& sheet, int32_t row, int32_t column) {
    return host::Failure(failure.Number(), failure.Description() + " (sheet \"" + sheet.Name() + "\", cell " +
                                               host::ColumnLetters(column) + std::to_string(row) + ")");
}

}  // namespace

// What a sheet converted off the calling thread leaves for the calling thread to tell.
struct RangeConversion::Kept {
    // Cells are kept in chunks, so that a sheet of a million cells never copies them all to grow;
    // the first grows as it fills, so that a sheet of a few cells keeps little.
    static constexpr size_t kChunk = 65536;

    size_t turn = 0;                                    // the sheet's, in tab order
    const std::atomic<size_t>* firstFailure = nullptr;  // the first sheet known to have failed
    std::vector<std::vector<KeptCell>> chunks;
    std::exception_ptr failure;

    void Keep(const KeptCell& cell) {
        if (chunks.empty() || chunks.back().size() == kChunk) {
            std::vector<KeptCell>& chunk = chunks.emplace_back();
            if (chunks.size() > 1) {
                chunk.reserve(kChunk);
            }
        }
        chunks.back().push_back(cell);
    }
};

RangeConversion::RangeConversion(SelectorPosition selector, host::NumberLocale locale, ConversionObserver observer)
    : m_selector(std::move(selector)),
      m_locale(std::move(locale)),
      m_readsPlainNumbers(ReadsPlainNumbers(m_locale)),
      m_observer(std::move(observer)) {}

void RangeConversion::ConvertEntireWorkbook(host::Workbook& workbook) {
    std::vector<std::shared_ptr<host::Worksheet>> sheets = workbook.Worksheets();
    if (m_sheetThreads < 2 || sheets.size() < 2 || !workbook.SheetsSideBySide()) {
        for (const auto& sheet : sheets) {
            ConvertWholeSheet(*sheet);
        }
        return;
    }
    std::vector<Part> parts;
    for (const auto& sheet : sheets) {
        parts.push_back({sheet.get(), std::nullopt});
    }
    ConvertSideBySide(parts);
}

void RangeConversion::ConvertWholeSheet(host::Worksheet& sheet) {
    host::Rect rect = WalkedRect(sheet.UsedRange());
    int64_t rows = int64_t{rect.lastRow} - rect.firstRow + 1;
    size_t bands = std::min<size_t>(m_sheetThreads, static_cast<size_t>(rows / kRowsPerBand));
    if (bands < 2 || !sheet.RowsSideBySide()) {
        ConvertRect(sheet, rect);
        return;
    }
    // Bands of as many rows each; the first band holds what does not divide evenly.
    std::vector<Part> parts;
    int32_t height = static_cast<int32_t>(rows / static_cast<int64_t>(bands));
    int32_t first = rect.firstRow;
    for (size_t band = 0; band < bands; ++band) {
        int32_t last =
            band + 1 == bands ? rect.lastRow : rect.lastRow - height * static_cast<int32_t>(bands - band - 1);
        parts.push_back({&sheet, host::Rect{first, rect.firstColumn, last, rect.lastColumn}});
        first = last + 1;
    }
    ConvertSideBySide(parts);
}

void RangeConversion::ConvertSideBySide(const std::vector<Part>& parts) {
    std::atomic<size_t> firstFailure{parts.size()};
    std::vector<Kept> kept(parts.size());
    for (size_t turn = 0; turn < parts.size(); ++turn) {
        kept[turn].turn = turn;
        kept[turn].firstFailure = &firstFailure;
    }
    std::atomic<size_t> next{1};  // the calling thread starts with the first part
    // The calling thread's own: the parts before it were told as they were converted.
    size_t told = 0;

    auto work = [&](size_t turn, bool calling) {
        for (; turn < parts.size(); turn = next.fetch_add(1)) {
            if (firstFailure.load() < turn) {
                continue;
            }
            // The calling thread tells its cells at once while every part before was its own.
            bool tellNow = calling && turn == told;
            Kept* keep = tellNow ? nullptr : &kept[turn];
            try {
                host::Worksheet& sheet = *parts[turn].sheet;
                ConvertRect(sheet, parts[turn].rect ? *parts[turn].rect : WalkedRect(sheet.UsedRange()), keep);
                if (tellNow) {
                    ++told;  // helpers never touch it
                }
            } catch (const Abandoned&) {
            } catch (...) {
                kept[turn].failure = std::current_exception();
                size_t first = firstFailure.load();
                while (turn < first && !firstFailure.compare_exchange_weak(first, turn)) {
                }
            }
        }
    };
    size_t threads = std::min(m_sheetThreads, parts.size());
    std::vector<std::thread> helpers;
    helpers.reserve(threads - 1);
    for (size_t helper = 1; helper < threads; ++helper) {
        try {
            helpers.emplace_back([&] { work(next.fetch_add(1), false); });
        } catch (const std::system_error&) {
            break;  // the threads there are take the rest
        }
    }
    work(0, true);
    for (std::thread& helper : helpers) {
        helper.join();
    }
    for (size_t turn = told; turn < parts.size(); ++turn) {
        const host::Worksheet& sheet = *parts[turn].sheet;
        for (const std::vector<KeptCell>& chunk : kept[turn].chunks) {
            for (const KeptCell& cell : chunk) {
                try {
                    m_observer({sheet, cell.row, cell.column, cell.before, cell.after});
                } catch (const host::Failure& failure) {
                    throw AtCell(failure, sheet, cell.row, cell.column);
                }
            }
        }
        if (kept[turn].failure) {
            std::rethrow_exception(kept[turn].failure);
        }
    }
}

void RangeConversion::ConvertActiveSheet(host::Workbook& workbook) {
    std::shared_ptr<host::Worksheet> sheet = workbook.ActiveSheet();
    if (sheet) {
        ConvertWholeSheet(*sheet);
    }
}

void RangeConversion::ConvertBlock(const host::Range& block) {
    host::Worksheet& sheet = *block.Worksheet();
    host::Range used = sheet.UsedRange();
    host::Rect rect{block.Row(), block.Column(), block.Rows(block.RowsCount()).Row(),
                    block.Columns(block.ColumnsCount()).Column()};
    // Cells past the used range are empty; clipping makes a block of whole columns cheap.
    rect.lastRow = std::min(rect.lastRow, used.Rows(used.RowsCount()).Row());
    rect.lastColumn = std::min(rect.lastColumn, used.Columns(used.ColumnsCount()).Column());
    if (rect.lastRow >= rect.firstRow && rect.lastColumn >= rect.firstColumn) {
        ConvertRect(sheet, rect);
    }
}

void RangeConversion::ConvertRect(host::Worksheet& sheet, const host::Rect& rect, Kept* kept) {
    sheet.ForEachPresentCell(rect, [&](host::Cell& cell) {
        if (kept && kept->firstFailure->load(std::memory_order_relaxed) < kept->turn) {
            throw Abandoned{};
        }
        try {
            ConvertCell(sheet, cell, kept);
        } catch (const host::Failure& failure) {
            throw AtCell(failure, sheet, cell.Row(), cell.Column());
        }
    });
}

void RangeConversion::ConvertCell(host::Worksheet& sheet, host::Cell& cell, Kept* kept) {
    // A number shown as a plain number passes the numeric test without its text being made; most
    // cells are such, and one question of the cell settles them.
    if (m_readsPlainNumbers) {
        std::optional<double> plain = cell.PlainNumber(m_locale);
        if (plain && InPlainRange(*plain)) {
            Convert(sheet, cell, *plain, kept);
            return;
        }
    }
    host::StoredValue stored = cell.Stored();
    if (stored.formula || (stored.kind != host::StoredKind::Number && stored.kind != host::StoredKind::Text)) {
        return;
    }
    // Any other cell passes the numeric test by the text it shows.
    std::optional<double> shown = ReadShownNumber(cell.Text(), m_locale);
    if (shown) {
        Convert(sheet, cell, stored.kind == host::StoredKind::Text ? *shown : stored.number, kept);
    }
}

void RangeConversion::Convert(host::Worksheet& sheet, host::Cell& cell, double before, Kept* kept) {
    int position = m_selector();
    std::optional<double> after = ConvertNumber(position, before);
    if (!after) {
        return;
    }
    cell.SetValue(*after);
    if (!m_observer) {
        return;
    }
    if (kept) {
        kept->Keep({cell.Row(), cell.Column(), before, *after});
    } else {
        m_observer({sheet, cell.Row(), cell.Column(), before, *after});
    }
}

}  // namespace convert
