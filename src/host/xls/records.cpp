#include "host/xls/records.h"

#include "host/binary/little_endian.h"

namespace host::xls {

std::optional<Record> RecordWalk::Next() {
    if (m_at >= m_stream.size()) {
        return std::nullopt;
    }
    if (m_stream.size() - m_at < 4) {
        throw BiffDamage("the workbook stream ends inside a record");
    }
    uint16_t type = Le16(m_stream, m_at);
    uint16_t length = Le16(m_stream, m_at + 2);
    if (m_stream.size() - m_at - 4 < length) {
        throw BiffDamage("a record runs past the end of the workbook stream");
    }
    Record record{type, m_at, m_stream.substr(m_at + 4, length)};
    m_at += 4 + length;
    return record;
}

}  // namespace host::xls
