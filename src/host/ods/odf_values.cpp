/*
 * Parses the text of OpenDocument cell attributes into numbers, durations in days, booleans, error
 * checks and repeat counts. Each function returns none instead of throwing when the text does not
 * fit. ParseDuration reuses ParseDouble for each of its amounts.
 */
#include "host/ods/odf_values.h"

#include <charconv>
#include <cmath>

namespace host::ods {

std::optional<double> ParseDouble(std::string_view text) {
    // Leading spaces and '+' are stripped because from_chars accepts neither, so "  +1.5 " gives
    // 1.5.
    while (!text.empty() && (text.front() == ' ' || text.front() == '+')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && text.back() == ' ') {
        text.remove_suffix(1);
    }
    double value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

std::optional<double> ParseDuration(std::string_view text) {
    bool negative = !text.empty() && text.front() == '-';
    if (negative) {
        text.remove_prefix(1);
    }
    if (text.empty() || text.front() != 'P') {
        return std::nullopt;
    }
    text.remove_prefix(1);
    double days = 0;
    bool time = false;
    bool any = false;
    while (!text.empty()) {
        if (text.front() == 'T') {
            time = true;
            text.remove_prefix(1);
            continue;
        }
        // Each amount is the digits and dots up to its unit letter. A number with no letter after
        // it, or a letter with no number before it, is malformed.
        size_t unit = text.find_first_not_of("0123456789.");
        if (unit == 0 || unit == std::string_view::npos) {
            return std::nullopt;
        }
        std::optional<double> amount = ParseDouble(text.substr(0, unit));
        if (!amount) {
            return std::nullopt;
        }
        char letter = text[unit];
        // 'M' means months before T and minutes after it. Years and months are fixed at 365 and 30
        // days, so "-P1DT2H" gives -(1 + 2/24), about -1.083.
        if (!time && letter == 'D') {
            days += *amount;
        } else if (!time && letter == 'Y') {
            days += *amount * 365;
        } else if (!time && letter == 'M') {
            days += *amount * 30;
        } else if (time && letter == 'H') {
            days += *amount / 24;
        } else if (time && letter == 'M') {
            days += *amount / 1440;
        } else if (time && letter == 'S') {
            days += *amount / 86400;
        } else {
            return std::nullopt;
        }
        any = true;
        text.remove_prefix(unit + 1);
    }
    // "P" or "PT" alone holds no amount and gives none.
    if (!any) {
        return std::nullopt;
    }
    return negative ? -days : days;
}

std::optional<bool> ParseBoolean(std::string_view text) {
    if (text == "true" || text == "1") {
        return true;
    }
    if (text == "false" || text == "0") {
        return false;
    }
    return std::nullopt;
}

bool IsErrorText(std::string_view text) {
    for (std::string_view error : {"#NULL!", "#DIV/0!", "#VALUE!", "#REF!", "#NAME?", "#NUM!", "#N/A"}) {
        if (text == error) {
            return true;
        }
    }
    // LibreOffice's form is exactly "Err:" followed by three digits, such as Err:502.
    return text.size() == 7 && text.substr(0, 4) == "Err:" &&
           text.find_first_not_of("0123456789", 4) == std::string_view::npos;
}

std::optional<uint64_t> ParseCount(std::string_view text) {
    while (!text.empty() && text.front() == ' ') {
        text.remove_prefix(1);
    }
    while (!text.empty() && text.back() == ' ') {
        text.remove_suffix(1);
    }
    uint64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // A count of zero is refused, and a '-' sign fails from_chars for the unsigned type.
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || value == 0) {
        return std::nullopt;
    }
    return value;
}

}  // namespace host::ods
