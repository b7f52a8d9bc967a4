// The workbook fuzzers' round trip; see convert_round_trip.h.
#include "convert_round_trip.h"

#include <map>
#include <string_view>
#include <utility>

#include "convert/range_conversion.h"
#include "fuzz_check.h"
#include "fuzz_workbook.h"
#include "host/file_host/file_host.h"

namespace {

// Cells by sheet and position.
using CellMap = std::map<std::pair<size_t, std::pair<int32_t, int32_t>>, const fuzz::SeenCell*>;

// The map holds pointers into sheets, so the vector must outlive it. Here converted and again live
// until the function returns. Two cells at one position would leave only the later one.
CellMap ByPosition(const std::vector<fuzz::SeenSheet>& sheets) {
    CellMap cells;
    for (size_t s = 0; s < sheets.size(); ++s) {
        for (const fuzz::SeenCell& cell : sheets[s].cells) {
            cells[{s, {cell.row, cell.column}}] = &cell;
        }
    }
    return cells;
}

}  // namespace

namespace fuzz {

int ConvertRoundTrip(const uint8_t* data, size_t size) {
    // Static, so every input reuses the one scratch path. Write truncates it each time.
    static const fuzz::ScratchWorkbook file;
    file.Write(data, size);
    host::FileHost hostClass;
    std::vector<fuzz::SeenSheet> converted;
    {
        std::shared_ptr<host::Application> app = hostClass.CreateObject();
        std::shared_ptr<host::Workbook> book;
        try {
            book = app->Workbooks().Open(file.Path());
        } catch (const host::Failure&) {
            // An input the host cannot open is simply refused; that is not a broken promise.
            return 0;
        }
        // The conversion: one of the catalogue's, picked by the input's size.
        int conversion = static_cast<int>(size % 38);
        try {
            convert::RangeConversion([conversion] { return conversion; }, host::NumberLocale::EnUs())
                .ConvertEntireWorkbook(*book);
        } catch (const host::Failure&) {
            return 0;  // an overflow; nothing was saved
        }
        // Read after converting but before saving, so the reopened file is checked against what
        // the conversion left, not against the input.
        converted = fuzz::ReadEverything(*book);
        try {
            book->Save();
        } catch (const host::Failure& failure) {
            std::string now = file.Read();
            // The file on disk must still equal the input byte for byte.
            fuzz::Require(now == std::string_view(reinterpret_cast<const char*>(data), size),
                          "a failed save leaves the file as it was: " + failure.Description());
            return 0;
        }
        // The first application and workbook are released at the end of this block, before a
        // second application opens the same path.
        app->Quit();
    }

    std::shared_ptr<host::Application> app = hostClass.CreateObject();
    std::shared_ptr<host::Workbook> reopened;
    try {
        reopened = app->Workbooks().Open(file.Path());
    } catch (const host::Failure& failure) {
        // Require(false) aborts, so reopened is set on every path past here.
        fuzz::Require(false, "a saved workbook opens again, but: " + failure.Description());
    }
    std::vector<fuzz::SeenSheet> again = fuzz::ReadEverything(*reopened);
    fuzz::Require(again.size() == converted.size(), "the saved workbook has the same sheets");
    for (size_t s = 0; s < again.size(); ++s) {
        fuzz::Require(again[s].name == converted[s].name, "the saved workbook's sheets keep their names");
    }
    CellMap before = ByPosition(converted);
    CellMap after = ByPosition(again);
    for (const auto& [where, cell] : before) {
        auto found = after.find(where);
        std::string name = converted[where.first].name + "!" + host::ColumnLetters(where.second.second) +
                           std::to_string(where.second.first);
        // A cell may vanish on saving only if it stored nothing; the name built above labels the
        // message.
        fuzz::Require(found != after.end() || cell->stored.kind == host::StoredKind::Empty,
                      name + " is still there after the save");
        if (found != after.end()) {
            fuzz::Require(fuzz::SameStored(found->second->stored, cell->stored), name + " holds what it held");
            fuzz::Require(found->second->text == cell->text, name + " shows what it showed");
        }
    }
    for (const auto& [where, cell] : after) {
        // The reverse check: every cell found after the save either existed before or is empty.
        fuzz::Require(before.count(where) || cell->stored.kind == host::StoredKind::Empty, "the save adds no cells");
    }
    app->Quit();
    return 0;
}

}  // namespace fuzz
