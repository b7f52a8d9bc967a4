/*
 * Walks the styles part's records once, collecting each number format code by its id and, for each
 * cell format between the begin and end of the cell-format list, its number format id, then hands
 * both tables to Styles::FromTables.
 */
#include "host/xlsb/styles_part.h"

#include "host/xlsb/record_types.h"
#include "host/xlsb/records.h"

namespace host::xlsb {

Styles ParseStylesPart(std::string_view bytes) {
    std::map<int, std::string> codes;
    std::vector<int> xfFormats;
    RecordCursor cursor(bytes);
    Record record;
    bool inCellXfs = false;  // cell style formats (the other list of XFs) do not count
    while (cursor.Next(record)) {
        switch (record.type) {
            case rt::kFmt: {
                ByteReader reader(cursor.Payload(record));
                int id = reader.U16();
                // A second format record with the same id replaces the first one's code.
                codes[id] = ReadWideString(reader);
                break;
            }
            case rt::kBeginCellXfs:
                inCellXfs = true;
                break;
            case rt::kEndCellXfs:
                inCellXfs = false;
                break;
            case rt::kXf:
                if (inCellXfs) {
                    ByteReader reader(cursor.Payload(record));
                    reader.U16();  // parent
                    // The vector's index is the cell format's position in the list, so records are
                    // kept in the order read.
                    xfFormats.push_back(reader.U16());
                }
                break;
            default:
                break;
        }
    }
    return Styles::FromTables(std::move(codes), std::move(xfFormats));
}

}  // namespace host::xlsb
