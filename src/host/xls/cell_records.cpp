#include "host/xls/cell_records.h"

#include <bit>
#include <cstring>

#include "host/binary/little_endian.h"

namespace host::xls {

namespace {

void AppendHeader(std::string& out, uint16_t type, size_t length) {
    AppendLe(out, type, 2);
    AppendLe(out, length, 2);
}

void AppendRun(std::string& out, uint16_t type, uint16_t row, uint16_t first, std::string_view items, size_t width) {
    size_t count = items.size() / width;
    if (count == 0) {
        return;
    }
    if (count == 1) {  // a single cell is a record of its own: RK or BLANK
        AppendHeader(out, type == rt::kMulRk ? rt::kRk : rt::kBlank, 4 + width);
        AppendLe(out, row, 2);
        AppendLe(out, first, 2);
        out.append(items);
        return;
    }
    AppendHeader(out, type, 6 + items.size());
    AppendLe(out, row, 2);
    AppendLe(out, first, 2);
    out.append(items);
    AppendLe(out, first + count - 1, 2);
}

}  // namespace

void WriteNumberCell(char* at, uint16_t row, uint16_t column, uint16_t xf, double value, std::optional<uint32_t> rk) {
    // The record's fields in the order and width the file has them, then laid out little-endian.
    uint16_t head[5] = {rk ? rt::kRk : rt::kNumber, static_cast<uint16_t>((rk ? kRkLength : kNumberLength) - 4), row,
                        column, xf};
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(at, head, sizeof head);
    } else {
        for (size_t i = 0; i < 5; ++i) {
            at[2 * i] = static_cast<char>(head[i] & 0xFF);
            at[2 * i + 1] = static_cast<char>(head[i] >> 8);
        }
    }
    uint64_t field = rk ? *rk : DoubleBits(value);
    size_t width = rk ? 4 : 8;
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(at + sizeof head, &field, width);
    } else {
        for (size_t i = 0; i < width; ++i) {
            at[sizeof head + i] = static_cast<char>((field >> (8 * i)) & 0xFF);
        }
    }
}

void AppendNumberCell(std::string& out, uint16_t row, uint16_t column, uint16_t xf, double value) {
    std::optional<uint32_t> rk = ExactRk(value);
    size_t at = out.size();
    out.resize(at + (rk ? kRkLength : kNumberLength));
    WriteNumberCell(out.data() + at, row, column, xf, value, rk);
}

void SplitMultiple(uint16_t type, std::string_view original, const std::vector<NewNumber>& changed, std::string& out) {
    size_t width = type == rt::kMulRk ? 6 : 2;  // xf and RK, or xf
    uint16_t row = Le16(original, 0);
    uint16_t first = Le16(original, 2);
    size_t count = original.size() < 6 ? 0 : (original.size() - 6) / width;
    auto inRecord = [&](const NewNumber& number) {
        return type == rt::kMulRk && number.rk && number.column >= first && size_t(number.column - first) < count;
    };
    // Room for the record with the new RKs in place and, after it, the record split: its runs'
    // headers and last columns, and a NUMBER record for each cell of its own. The split is made
    // from the record in place, which no growth of out may move.
    out.reserve(out.size() + 2 * (4 + original.size()) + (changed.size() + 1) * 10 + changed.size() * kNumberLength);
    size_t start = out.size();
    AppendHeader(out, type, original.size());
    out.append(original);
    bool split = false;
    for (const NewNumber& number : changed) {
        if (inRecord(number)) {
            PutLe(out, start + 4 + 4 + (number.column - first) * width + 2, *number.rk, 4);
        } else {
            split = true;
        }
    }
    if (!split) {
        return;
    }
    const char* patched = out.data() + start + 4;
    std::string_view body(patched, original.size());
    size_t runStart = 0;
    auto flush = [&](size_t end) {
        AppendRun(out, type, row, static_cast<uint16_t>(first + runStart),
                  body.substr(4 + runStart * width, (end - runStart) * width), width);
    };
    size_t next = 0;  // changed is in column order
    for (size_t i = 0; i < count; ++i) {
        uint16_t column = static_cast<uint16_t>(first + i);
        while (next < changed.size() && (changed[next].column < column || inRecord(changed[next]))) {
            ++next;
        }
        if (next < changed.size() && changed[next].column == column) {
            flush(i);
            size_t at = out.size();
            out.resize(at + (changed[next].rk ? kRkLength : kNumberLength));
            WriteNumberCell(out.data() + at, row, column, Le16(body, 4 + i * width), changed[next].value,
                            changed[next].rk);
            runStart = i + 1;
        }
    }
    flush(count);
    out.erase(start, 4 + original.size());
}

}  // namespace host::xls
