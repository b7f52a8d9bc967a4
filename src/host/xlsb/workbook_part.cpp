#include "host/xlsb/workbook_part.h"

#include "host/xlsb/record_types.h"
#include "host/xlsb/records.h"

namespace host::xlsb {

namespace {

constexpr uint64_t kCalcFlagsOffset = 24;  // after recalcID, fAutoRecalc, cCalcCount, xnumDelta, threads
constexpr uint64_t kActiveTabOffset = 24;  // itabCur, after the window's place and size and itabFirst

// A sheet's entry: its state, tab id, relationship id and name. Early Excel 2007 files carry four
// more bytes before the relationship id; the entry that spends the record exactly is the one.
SheetEntry ParseSheet(std::string_view payload) {
    for (uint64_t skip : {uint64_t{0}, uint64_t{4}}) {
        try {
            ByteReader reader(payload);
            SheetEntry entry;
            entry.state = reader.U32();
            reader.U32();  // tab id
            reader.Skip(skip);
            entry.relationshipId = ReadNullableWideString(reader);
            entry.name = ReadWideString(reader);
            if (reader.Remaining() == 0) {
                return entry;
            }
        } catch (const RecordError&) {
        }
    }
    throw RecordError("a sheet's entry cannot be read");
}

}  // namespace

WorkbookPart ParseWorkbookPart(std::string_view bytes) {
    WorkbookPart book;
    RecordCursor cursor(bytes);
    Record record;
    bool sawView = false;
    while (cursor.Next(record)) {
        std::string_view payload = cursor.Payload(record);
        switch (record.type) {
            case rt::kBundleSh:
                book.sheets.push_back(ParseSheet(payload));
                break;
            case rt::kWbProp:
                book.date1904 = ByteReader(payload).U8() & 1;
                break;
            case rt::kBookView:
                if (!sawView && payload.size() >= kActiveTabOffset + 4) {
                    book.activeTab = Le32(payload, kActiveTabOffset);
                }
                sawView = true;
                break;
            case rt::kCalcProp:
                if (payload.size() > kCalcFlagsOffset) {
                    book.calcFlagsAt = record.payload + kCalcFlagsOffset;
                    book.calcFlags = static_cast<uint8_t>(payload[kCalcFlagsOffset]);
                }
                break;
            default:
                break;
        }
    }
    if (book.sheets.empty()) {
        throw RecordError("the workbook lists no sheets");
    }
    return book;
}

std::optional<Splice> WorkbookPart::FullCalcOnLoad() const {
    if (!calcFlagsAt || (calcFlags & 1)) {
        return std::nullopt;
    }
    return Splice{*calcFlagsAt, *calcFlagsAt + 1, std::string(1, static_cast<char>(calcFlags | 1))};
}

}  // namespace host::xlsb
