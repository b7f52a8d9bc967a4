#include "host/xls/cell_records.h"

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

void AppendNumberCell(std::string& out, uint16_t row, uint16_t column, uint16_t xf, double value) {
    AppendNumberCell(out, row, column, xf, value, ExactRk(value));
}

void AppendNumberCell(std::string& out, uint16_t row, uint16_t column, uint16_t xf, double value,
                      std::optional<uint32_t> rk) {
    AppendHeader(out, rk ? rt::kRk : rt::kNumber, (rk ? kRkLength : kNumberLength) - 4);
    AppendLe(out, row, 2);
    AppendLe(out, column, 2);
    AppendLe(out, xf, 2);
    if (rk) {
        AppendLe(out, *rk, 4);
    } else {
        AppendLe(out, DoubleBits(value), 8);
    }
}

std::string SplitMultiple(uint16_t type, std::string_view original,
                          const std::vector<std::pair<uint16_t, double>>& changed) {
    size_t width = type == rt::kMulRk ? 6 : 2;  // xf and RK, or xf
    uint16_t row = Le16(original, 0);
    uint16_t first = Le16(original, 2);
    size_t count = original.size() < 6 ? 0 : (original.size() - 6) / width;
    // The record with the new RKs in place: all there is to write when every new number fits one.
    std::string record;
    record.reserve(4 + original.size());
    AppendHeader(record, type, original.size());
    record.append(original);
    // A new number that an RK holds exactly stays in the MULRK; the others are cells of their own.
    std::vector<std::pair<uint16_t, double>> own;
    for (const auto& [column, value] : changed) {
        std::optional<uint32_t> rk = type == rt::kMulRk ? ExactRk(value) : std::nullopt;
        if (rk && column >= first && size_t(column - first) < count) {
            PutLe(record, 4 + 4 + (column - first) * width + 2, *rk, 4);
        } else {
            if (own.empty()) {
                own.reserve(changed.size());
            }
            own.emplace_back(column, value);
        }
    }
    if (own.empty()) {
        return record;
    }
    std::string_view body = std::string_view(record).substr(4);
    std::string out;
    // Sized once: the runs' headers and last columns, and a NUMBER record for each own cell.
    out.reserve(body.size() + (own.size() + 1) * 10 + own.size() * kNumberLength);
    size_t runStart = 0;
    auto flush = [&](size_t end) {
        AppendRun(out, type, row, static_cast<uint16_t>(first + runStart),
                  body.substr(4 + runStart * width, (end - runStart) * width), width);
    };
    size_t next = 0;  // own is in column order
    for (size_t i = 0; i < count; ++i) {
        uint16_t column = static_cast<uint16_t>(first + i);
        while (next < own.size() && own[next].first < column) {
            ++next;
        }
        if (next < own.size() && own[next].first == column) {
            flush(i);
            AppendNumberCell(out, row, column, Le16(body, 4 + i * width), own[next].second);
            runStart = i + 1;
        }
    }
    flush(count);
    return out;
}

}  // namespace host::xls
