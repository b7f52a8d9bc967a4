// What content.xml's cells hold as numbers and counts, read from their attributes as written.
// What cannot be read is damage (DamagedValue, saying where), never a 0 or a 1 that a save would
// write over the file's value.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "host/ods/content_part.h"

namespace host::ods {

class CellValues {
public:
    enum Kind : size_t { kNumber, kDate, kTime, kBoolean };
    // A cell's office:value, office:date-value, office:time-value and office:boolean-value, each
    // as its name and value as written; null where the cell has none.
    using Attributes = std::array<const char**, 4>;

    // nullDate (table:null-date) is read when the first date is, as it is set before the tables.
    explicit CellValues(const std::string& nullDate) : m_nullDate(nullDate) {}

    // The number a cell of this type holds (days for dates and times, 1 or 0 for booleans); none
    // for the types that hold no number. where() says where, for a message: "on the sheet "S", the
    // cell B3".
    using Where = std::function<std::string()>;
    std::optional<double> Read(ValueType type, const Attributes& attributes, const Where& where);

    // A repeat or span count: the attribute as written (name, value); whose() says what it counts.
    static uint64_t Count(const char* const* attribute, const Where& whose);

private:
    std::optional<double> DateNumber(std::string_view text);

    const std::string& m_nullDate;
    bool m_nullDateRead = false;
    bool m_date1904 = false;
    double m_nullOffset = 0;
};

}  // namespace host::ods
