/*
 * Reads the workbook globals substream record by record into a Globals, stopping at its EOF, or at
 * FILEPASS with encrypted set. The BOF's version picks how strings are read, and the code page in
 * force when a FORMAT or BOUNDSHEET record is met decodes its name, so only names after a CODEPAGE
 * record use it. HoldsFormulas scans past the globals' end. RequestRecalculation uses the RECALCID
 * offset kept here to splice in a same-sized copy of that record.
 */
#include "host/xls/globals.h"

#include "host/binary/little_endian.h"
#include "host/xls/biff_strings.h"

namespace host::xls {

namespace {

constexpr uint16_t kBiff5Version = 0x0500;
constexpr uint16_t kBiff8Version = 0x0600;
constexpr uint16_t kUtf16CodePage = 1200;

void ReadSharedStrings(const Record& sst, RecordWalk& walk, std::vector<std::string>& strings) {
    // Shared strings may run on into the CONTINUE records after SST; WithContinues reads them as
    // one body.
    ContinuedReader in(WithContinues(sst, walk));
    in.U32();  // total count of references: nothing depends on it
    uint32_t unique = in.U32();
    // The unique count is not always right (some writers store fewer); the strings present
    // count. Each takes at least three bytes, so the count allocated for is bounded by the data.
    strings.reserve(std::min<size_t>(unique, sst.body.size() / 3));
    while (!in.AtEnd()) {
        strings.push_back(in.ReadRichString());
    }
}

// The state byte keeps only its low two bits, so 0x06 reads as state 2. The name has a one-byte
// length.
SheetEntry ReadBoundSheet(const Record& record, Biff biff, const CodePage& codePage) {
    ByteReader in(record.body);
    SheetEntry sheet;
    sheet.bof = in.U32();
    sheet.state = in.U8() & 0x03;
    sheet.type = in.U8();
    sheet.name = ReadString(in, 1, biff, codePage);
    return sheet;
}

}  // namespace

// Only the first two bytes of the first record's body are checked: 0x0600 gives BIFF8, 0x0500
// BIFF5.
Biff StreamVersion(std::string_view stream) {
    RecordWalk walk(stream, 0);
    std::optional<Record> bof = walk.Next();
    if (!bof || bof->type != rt::kBof) {
        throw BiffDamage("the workbook stream does not begin with a BOF record");
    }
    uint16_t version = Le16(bof->body, 0);
    if (version == kBiff8Version) {
        return Biff::V8;
    }
    if (version == kBiff5Version) {
        return Biff::V5;
    }
    throw BiffDamage("the workbook stream's BOF record names an unknown version");
}

Globals ReadGlobals(std::string_view stream) {
    Globals globals;
    globals.biff = StreamVersion(stream);
    // Until a CODEPAGE record is met, BIFF8 decodes as UTF-16 (1200) and BIFF5 as Windows-1252.
    globals.codePage = std::make_unique<CodePage>(globals.biff == Biff::V8 ? kUtf16CodePage : 1252);
    RecordWalk walk(stream, 0);
    // A new walk from offset 0 meets the BOF that StreamVersion already checked, so it is skipped.
    walk.Next();  // the BOF
    while (std::optional<Record> record = walk.Next()) {
        ByteReader in(record->body);
        switch (record->type) {
            case rt::kEof:
                globals.end = record->End();
                return globals;
            case rt::kFilePass:
                globals.encrypted = true;
                return globals;
            case rt::kCodePage:
                // Strings read before this record keep the earlier decoding.
                globals.codePage = std::make_unique<CodePage>(in.U16());
                break;
            case rt::kDateMode:
                globals.date1904 = in.U16() == 1;
                break;
            case rt::kWindow1:
                // WINDOW1's active tab index lies at byte 10 of its body.
                in.Skip(10);
                globals.activeTab = in.U16();
                break;
            case rt::kFormat: {
                uint16_t id = in.U16();
                globals.formats.AddCode(
                    id, ReadString(in, globals.biff == Biff::V8 ? 2 : 1, globals.biff, *globals.codePage));
                break;
            }
            case rt::kXf:
                in.U16();  // font
                // Each XF adds its second field, the number format index.
                globals.formats.AddCellFormat(in.U16());
                break;
            case rt::kSst:
                if (globals.biff == Biff::V8) {
                    ReadSharedStrings(*record, walk, globals.strings);
                }
                break;
            case rt::kRecalcId:
                globals.recalcId = record->offset;
                break;
            case rt::kBoundSheet:
                globals.sheets.push_back(ReadBoundSheet(*record, globals.biff, *globals.codePage));
                break;
            // A BOF before the globals' EOF means another substream began inside them.
            case rt::kBof:
                throw BiffDamage("the workbook globals have no EOF record");
            default:
                break;
        }
    }
    throw BiffDamage("the workbook globals have no EOF record");
}

// The walk starts at globals.end, so only records after the globals count, and the first formula
// record answers true.
bool HoldsFormulas(const Globals& globals, std::string_view stream) {
    RecordWalk walk(stream, globals.end);
    while (true) {
        std::optional<Record> record;
        try {
            record = walk.Next();
        } catch (const BiffDamage&) {
            return false;  // bytes after the last substream
        }
        if (!record) {
            return false;
        }
        if (record->type == rt::kFormula || record->type == rt::kArray || record->type == rt::kShrFmla) {
            return true;
        }
    }
}

void RequestRecalculation(const Globals& globals, std::string_view stream, StreamEdits& edits) {
    // Offset 0 holds the BOF, so 0 can only mean no RECALCID was found.
    if (globals.recalcId == 0) {
        return;
    }
    RecordWalk walk(stream, globals.recalcId);
    std::optional<Record> record = walk.Next();
    // A body shorter than 8 bytes has no build field, and a build already 0 needs no edit.
    if (!record || record->body.size() < 8 || Le32(record->body, 4) == 0) {
        return;
    }
    std::string bytes(stream.substr(record->offset, record->End() - record->offset));
    // The copy includes the 4-byte header, so the body's build field at 4 lies at 8 in the copy.
    // The size is unchanged, so the edit moves no other record.
    PutLe(bytes, 4 + 4, 0, 4);  // dwBuild
    edits.Replace(record->offset, record->End(), bytes);
}

}  // namespace host::xls
