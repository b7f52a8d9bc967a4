// ISO 8601 dates and times as some writers store them in cells (t="d"), read as the serial
// numbers the application works with.
#pragma once

#include <optional>
#include <string_view>

namespace host {

// "2021-01-01", "2021-01-01T10:10:10(.5)(Z)", "10:10:10" (years of more digits and before 1 AD,
// "17098-10-04", "-0044-03-15", as XML Schema allows): the serial number in the 1900 or the
// 1904 date system; none when malformed.
std::optional<double> IsoDateSerial(std::string_view text, bool date1904);

}  // namespace host
