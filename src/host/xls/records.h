// The records of a workbook stream (BIFF5/7 and BIFF8): their type numbers, and a walk over the
// records of a stream that refuses a record running past the stream's end.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "host/binary/little_endian.h"

namespace host::xls {

// The workbook stream is not sound; what() says how, in plain words.
using BiffDamage = Damage;

enum class Biff { V5, V8 };  // Excel 5.0/95 (stream "Book"), Excel 97 on (stream "Workbook")

namespace rt {
inline constexpr uint16_t kFormula = 0x0006;
inline constexpr uint16_t kEof = 0x000A;
inline constexpr uint16_t kDateMode = 0x0022;
inline constexpr uint16_t kFilePass = 0x002F;
inline constexpr uint16_t kContinue = 0x003C;
inline constexpr uint16_t kWindow1 = 0x003D;
inline constexpr uint16_t kCodePage = 0x0042;
inline constexpr uint16_t kUncalced = 0x005E;
inline constexpr uint16_t kWsBool = 0x0081;
inline constexpr uint16_t kBoundSheet = 0x0085;
inline constexpr uint16_t kMulRk = 0x00BD;
inline constexpr uint16_t kMulBlank = 0x00BE;
inline constexpr uint16_t kRString = 0x00D6;
inline constexpr uint16_t kDbCell = 0x00D7;
inline constexpr uint16_t kXf = 0x00E0;
inline constexpr uint16_t kSst = 0x00FC;
inline constexpr uint16_t kLabelSst = 0x00FD;
inline constexpr uint16_t kRecalcId = 0x01C1;
inline constexpr uint16_t kDimensions = 0x0200;
inline constexpr uint16_t kBlank = 0x0201;
inline constexpr uint16_t kNumber = 0x0203;
inline constexpr uint16_t kLabel = 0x0204;
inline constexpr uint16_t kBoolErr = 0x0205;
inline constexpr uint16_t kString = 0x0207;
inline constexpr uint16_t kRow = 0x0208;
inline constexpr uint16_t kIndex = 0x020B;
inline constexpr uint16_t kArray = 0x0221;
inline constexpr uint16_t kTable = 0x0236;
inline constexpr uint16_t kRk = 0x027E;
inline constexpr uint16_t kFormat = 0x041E;
inline constexpr uint16_t kShrFmla = 0x04BC;
inline constexpr uint16_t kBof = 0x0809;
}  // namespace rt

// BOF's substream types.
namespace substream {
inline constexpr uint16_t kGlobals = 0x0005;
inline constexpr uint16_t kWorksheet = 0x0010;
}  // namespace substream

struct Record {
    uint16_t type;
    uint32_t offset;  // of its header in the stream
    std::string_view body;

    uint32_t End() const { return offset + 4 + static_cast<uint32_t>(body.size()); }
};

// The records of a stream from an offset on, in order.
class RecordWalk {
public:
    RecordWalk(std::string_view stream, uint32_t from) : m_stream(stream), m_at(from) {}

    // The next record; none at the stream's end. Throws BiffDamage for a record that runs past
    // the end (a header cut short counts).
    std::optional<Record> Next() {
        // Inline: a walk over a sheet meets a record for each of its cells.
        if (m_at >= m_stream.size()) {
            return std::nullopt;
        }
        if (m_stream.size() - m_at < 4) {
            Damaged("the workbook stream ends inside a record");
        }
        uint16_t type = Le16(m_stream, m_at);
        uint16_t length = Le16(m_stream, m_at + 2);
        if (m_stream.size() - m_at - 4 < length) {
            Damaged("a record runs past the end of the workbook stream");
        }
        Record record{type, m_at, m_stream.substr(m_at + 4, length)};
        m_at += 4 + length;
        return record;
    }
    uint32_t Position() const { return m_at; }

private:
    [[noreturn]] static void Damaged(const char* what);

    std::string_view m_stream;
    uint32_t m_at;
};

}  // namespace host::xls
