/*
 * Turns ISO 8601 text (a date, a date-time or a time alone) into a spreadsheet serial number:
 * whole days from the 1900 or 1904 epoch plus the time as a fraction of a day. Small helpers read
 * fixed-width digits and single characters, advancing a shared index and leaving it unchanged when
 * they fail.
 */
#include "host/text/iso_date.h"

#include <charconv>
#include <cstdint>

namespace host {

namespace {

// Days from 1970-01-01 to a civil date (proleptic Gregorian).
int64_t DaysFromCivil(int64_t year, int64_t month, int64_t day) {
    // Counts years from March so the leap day falls at the end of a year: January and February
    // belong to the previous year.
    year -= month <= 2;
    // Subtracting 399 makes the division round down for negative years, so each 400-year era
    // starts at a multiple of 400.
    int64_t era = (year >= 0 ? year : year - 399) / 400;
    int64_t yearOfEra = year - era * 400;
    int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // The final offset makes DaysFromCivil(1970, 1, 1) return 0.
    return era * 146097 + dayOfEra - 719468;
}

bool Number(std::string_view text, size_t& i, size_t digits, int64_t& out) {
    if (i + digits > text.size()) {
        return false;
    }
    out = 0;
    for (size_t k = 0; k < digits; ++k) {
        char c = text[i + k];
        if (c < '0' || c > '9') {
            return false;
        }
        out = out * 10 + (c - '0');
    }
    i += digits;
    return true;
}

bool Expect(std::string_view text, size_t& i, char c) {
    if (i < text.size() && text[i] == c) {
        ++i;
        return true;
    }
    return false;
}

// "10:10:10(.5)" into a fraction of a day.
bool Time(std::string_view text, size_t& i, double& fraction) {
    int64_t hour, minute, second = 0;
    if (!Number(text, i, 2, hour) || !Expect(text, i, ':') || !Number(text, i, 2, minute)) {
        return false;
    }
    double seconds = 0;
    if (Expect(text, i, ':')) {
        if (!Number(text, i, 2, second)) {
            return false;
        }
        seconds = static_cast<double>(second);
        if (i < text.size() && text[i] == '.') {
            size_t start = i;
            ++i;
            while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
                ++i;
            }
            double part = 0;
            std::from_chars(text.data() + start, text.data() + i, part);
            seconds += part;
        }
    }
    // Hour 24 and seconds up to 60.999 pass; hour 24 gives a fraction of 1 or more.
    if (hour > 24 || minute > 59 || seconds >= 61) {
        return false;
    }
    fraction = (static_cast<double>(hour) * 3600 + static_cast<double>(minute) * 60 + seconds) / 86400.0;
    return true;
}

}  // namespace

std::optional<double> IsoDateSerial(std::string_view text, bool date1904) {
    size_t i = 0;
    double fraction = 0;
    // A colon as the third character, as in "12:00:00", marks a time alone, which gives 0.5 with
    // no date part.
    if (text.size() >= 3 && text[2] == ':') {
        if (!Time(text, i, fraction) || i != text.size()) {
            return std::nullopt;
        }
        return fraction;
    }
    // A year has four digits or more (LibreOffice writes 17098-10-04 for a large number under a
    // date), and a minus before the years before 1 AD.
    bool bc = Expect(text, i, '-');
    size_t yearDigits = 0;
    while (i + yearDigits < text.size() && text[i + yearDigits] >= '0' && text[i + yearDigits] <= '9') {
        ++yearDigits;
    }
    int64_t year, month, day;
    // Four to nine year digits keep the year far inside int64_t.
    if (yearDigits < 4 || yearDigits > 9 || !Number(text, i, yearDigits, year) || !Expect(text, i, '-') ||
        !Number(text, i, 2, month) || !Expect(text, i, '-') || !Number(text, i, 2, day) || month < 1 || month > 12 ||
        day < 1 || day > 31) {
        return std::nullopt;
    }
    if (Expect(text, i, 'T') || Expect(text, i, ' ')) {
        if (!Time(text, i, fraction)) {
            return std::nullopt;
        }
        // A zone designator says where the time was taken; the cell shows it as written.
        if (Expect(text, i, 'Z')) {
        } else if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
            // The offset after the sign is skipped without being read, so the serial carries the
            // time as written.
            i = text.size();
        }
    }
    if (i != text.size()) {
        return std::nullopt;
    }
    int64_t days = DaysFromCivil(bc ? -year : year, month, day);
    double serial;
    if (date1904) {
        // 1904-01-01 is serial 0.
        serial = static_cast<double>(days - DaysFromCivil(1904, 1, 1));
    } else {
        serial = static_cast<double>(days - DaysFromCivil(1899, 12, 30));
        // The 1900 system counts a 29 February 1900 that never was: earlier dates are one less.
        if (days < DaysFromCivil(1900, 3, 1)) {
            // Example: 1900-02-28 is 60 days after 1899-12-30 and becomes 59; 1900-03-01 stays 61.
            serial -= 1;
        }
    }
    return serial + fraction;
}

}  // namespace host
