#include "host/xlsb/shared_strings.h"

#include "host/xlsb/record_types.h"
#include "host/xlsb/records.h"

namespace host::xlsb {

SharedStrings ParseSharedStrings(std::string_view bytes) {
    SharedStrings strings;
    RecordCursor cursor(bytes);
    Record record;
    while (cursor.Next(record)) {
        if (record.type == rt::kSstItem) {
            // A flags byte (rich runs, phonetic text), then the text; what follows it is formatting.
            ByteReader reader(cursor.Payload(record));
            reader.U8();
            strings.Append(ReadWideString(reader));
        }
    }
    return strings;
}

}  // namespace host::xlsb
