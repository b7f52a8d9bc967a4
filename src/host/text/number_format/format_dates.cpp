// Date and time sections. A serial number counts days: in the 1900 system day 1 is 1900-01-01 and
// day 60 the 1900-02-29 that never was (kept for compatibility with old spreadsheets); in the 1904
// system day 0 is 1904-01-01. The fraction of a day is the time.
#include <cmath>
#include <cstdint>

#include "host/text/number_format/format_compiled.h"

namespace host::numfmt {

namespace {

constexpr std::string_view kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                                        "July",    "August",   "September", "October", "November", "December"};
constexpr std::string_view kWeekdays[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};

// 9999-12-31, the last day either system shows.
constexpr int64_t kLastSerial1900 = 2958465;
constexpr int64_t kDays1900To1904 = 1462;
constexpr int64_t kSerialOf1970 = 25569;

struct CivilDate {
    int64_t year = 1900;
    int month = 1;
    int day = 0;
    int weekday = 0;  // 0 = Sunday
};

// Days since 1970-01-01 to a proleptic Gregorian date (H. Hinnant's civil_from_days).
CivilDate FromUnixDays(int64_t z) {
    z += 719468;
    int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    int64_t doe = z - era * 146097;
    int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    int64_t mp = (5 * doy + 2) / 153;
    CivilDate date;
    date.day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    date.month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    date.year = yoe + era * 400 + (date.month <= 2);
    return date;
}

CivilDate FromSerial(int64_t serial, bool date1904) {
    int64_t serial1900 = date1904 ? serial + kDays1900To1904 : serial;
    CivilDate date;
    if (serial1900 >= 61) {
        date = FromUnixDays(serial1900 - kSerialOf1970);
    } else if (serial1900 == 60) {
        date.month = 2, date.day = 29;
    } else if (serial1900 > 31) {
        date.month = 2, date.day = static_cast<int>(serial1900 - 31);
    } else {
        date.day = static_cast<int>(serial1900);  // day 0 shows as January 0, 1900
    }
    // Day 1 was a Sunday by the old count, which the fictitious leap day keeps right from March on.
    date.weekday = static_cast<int>((serial1900 + 6) % 7);
    return date;
}

void AppendNumber(int64_t value, int minDigits, std::string& out) {
    char digits[24];
    int count = 0;
    do {
        digits[count++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value > 0);
    for (int i = count; i < minDigits; ++i) {
        out += '0';
    }
    while (count > 0) {
        out += digits[--count];
    }
}

}  // namespace

bool AppendDateTime(const Section& section, double value, bool date1904, const NumberLocale& locale, std::string& out) {
    if (value < 0) {
        // Only the 1904 system shows negative dates and times, as the magnitude with a sign.
        if (!date1904) {
            return false;
        }
        if (section.autoMinus) {
            out += '-';
        }
        value = -value;
    }
    const int64_t lastSerial = date1904 ? kLastSerial1900 - kDays1900To1904 : kLastSerial1900;
    double dayPart = std::floor(value);
    if (dayPart > (section.elapsedOnly ? 1e12 : static_cast<double>(lastSerial))) {
        return false;
    }
    // The time is rounded to the smallest unit shown (whole seconds unless ".0" asks for tenths...),
    // and every field is read from the rounded time.
    int64_t unitsPerSecond = 1;
    for (int i = 0; i < section.secondDecimals; ++i) {
        unitsPerSecond *= 10;
    }
    const int64_t unitsPerDay = 86400 * unitsPerSecond;
    auto days = static_cast<int64_t>(dayPart);
    auto units = static_cast<int64_t>(std::llround((value - dayPart) * static_cast<double>(unitsPerDay)));
    if (units >= unitsPerDay) {
        ++days;
        units -= unitsPerDay;
    }
    if (!section.elapsedOnly && days > lastSerial) {
        return false;
    }
    const int64_t seconds = units / unitsPerSecond;
    const int64_t subsecond = units % unitsPerSecond;
    const int hour = static_cast<int>(seconds / 3600);
    const int minute = static_cast<int>(seconds / 60 % 60);
    const int second = static_cast<int>(seconds % 60);
    const CivilDate date = FromSerial(days, date1904);
    const int clockHour = section.twelveHour ? (hour % 12 == 0 ? 12 : hour % 12) : hour;

    for (const Token& token : section.tokens) {
        switch (token.kind) {
            case TokenKind::Year2:
                AppendNumber(date.year % 100, 2, out);
                break;
            case TokenKind::Year4:
                AppendNumber(date.year, 4, out);
                break;
            case TokenKind::Month:
            case TokenKind::Month2:
                AppendNumber(date.month, token.kind == TokenKind::Month2 ? 2 : 1, out);
                break;
            case TokenKind::MonthAbbr:
                out += kMonths[date.month - 1].substr(0, 3);
                break;
            case TokenKind::MonthFull:
                out += kMonths[date.month - 1];
                break;
            case TokenKind::MonthLetter:
                out += kMonths[date.month - 1][0];
                break;
            case TokenKind::Day:
            case TokenKind::Day2:
                AppendNumber(date.day, token.kind == TokenKind::Day2 ? 2 : 1, out);
                break;
            case TokenKind::WeekdayAbbr:
                out += kWeekdays[date.weekday].substr(0, 3);
                break;
            case TokenKind::WeekdayFull:
                out += kWeekdays[date.weekday];
                break;
            case TokenKind::Hour:
            case TokenKind::Hour2:
                AppendNumber(clockHour, token.kind == TokenKind::Hour2 ? 2 : 1, out);
                break;
            case TokenKind::Minute:
            case TokenKind::Minute2:
                AppendNumber(minute, token.kind == TokenKind::Minute2 ? 2 : 1, out);
                break;
            case TokenKind::Second:
            case TokenKind::Second2:
                AppendNumber(second, token.kind == TokenKind::Second2 ? 2 : 1, out);
                break;
            case TokenKind::SecondFraction: {
                out += locale.decimal;
                // subsecond has secondDecimals digits; this token shows the first `index` of them.
                int64_t shown = subsecond;
                for (int i = token.index; i < section.secondDecimals; ++i) {
                    shown /= 10;
                }
                AppendNumber(shown, token.index, out);
                break;
            }
            case TokenKind::AmPm:
                out += hour < 12 ? "AM" : "PM";
                break;
            case TokenKind::AP:
                out += token.text[hour < 12 ? 0 : 1];
                break;
            case TokenKind::ElapsedHours:
                AppendNumber(days * 24 + hour, token.index, out);
                break;
            case TokenKind::ElapsedMinutes:
                AppendNumber(days * 1440 + seconds / 60, token.index, out);
                break;
            case TokenKind::ElapsedSeconds:
                AppendNumber(days * 86400 + seconds, token.index, out);
                break;
            default:
                out += token.text;
                break;
        }
    }
    return true;
}

}  // namespace host::numfmt
