#include "host/ods/cell_values.h"

#include "host/ods/odf_values.h"
#include "host/text/iso_date.h"

namespace host::ods {

namespace {

// Repeat counts past this are no real file's.
constexpr uint64_t kMaxRepeat = uint64_t{1} << 31;

// An attribute's value as a message quotes it.
std::string Quoted(std::string_view text) {
    return "\"" + std::string(text.substr(0, 40)) + (text.size() > 40 ? "...\"" : "\"");
}

}  // namespace

std::optional<double> CellValues::Read(ValueType type, const Attributes& attributes, const Where& where) {
    static constexpr std::pair<const char*, const char*> kNames[] = {{"office:value", "a number"},
                                                                     {"office:date-value", "a date"},
                                                                     {"office:time-value", "a duration"},
                                                                     {"office:boolean-value", "true or false"}};
    Kind kind;
    switch (type) {
        case ValueType::Float:
        case ValueType::Percentage:
        case ValueType::Currency:
            kind = kNumber;
            break;
        case ValueType::Date:
            kind = kDate;
            break;
        case ValueType::Time:
            kind = kTime;
            break;
        case ValueType::Boolean:
            kind = kBoolean;
            break;
        default:
            return std::nullopt;
    }
    if (!attributes[kind]) {
        throw DamagedValue(where() + " has no " + kNames[kind].first + ", so what it holds is unknown");
    }
    std::string_view text = attributes[kind][1];
    std::optional<double> number;
    if (kind == kDate) {
        number = DateNumber(text);
    } else if (kind == kTime) {
        number = ParseDuration(text);
    } else if (kind == kBoolean) {
        std::optional<bool> truth = ParseBoolean(text);
        number = truth ? std::optional<double>(*truth ? 1 : 0) : std::nullopt;
    } else {
        number = ParseDouble(text);
    }
    if (!number) {
        throw DamagedValue(where() + " has " + attributes[kind][0] + "=" + Quoted(text) + ", which is not " +
                           kNames[kind].second);
    }
    return number;
}

uint64_t CellValues::Count(const char* const* attribute, const Where& whose) {
    std::optional<uint64_t> count = ParseCount(attribute[1]);
    if (!count) {
        throw DamagedValue(whose() + " has " + attribute[0] + "=" + Quoted(attribute[1]) + ", which is no count");
    }
    if (*count > kMaxRepeat) {
        throw TooManyCells("a row or cell is repeated more than " + std::to_string(kMaxRepeat) + " times");
    }
    return *count;
}

std::optional<double> CellValues::DateNumber(std::string_view text) {
    if (!m_nullDateRead) {
        m_nullDateRead = true;
        m_date1904 = m_nullDate.rfind("1904-01-01", 0) == 0;
        if (!m_date1904 && !m_nullDate.empty() && m_nullDate.rfind("1899-12-30", 0) != 0) {
            std::optional<double> offset = IsoDateSerial(m_nullDate, false);
            if (!offset) {
                throw DamagedValue("the date that 0 stands for (table:null-date) is " + Quoted(m_nullDate) +
                                   ", which is no date");
            }
            m_nullOffset = *offset;
        }
    }
    std::optional<double> serial = IsoDateSerial(text, m_date1904);
    return serial ? std::optional<double>(*serial - m_nullOffset) : std::nullopt;
}

}  // namespace host::ods
