// The values of OpenDocument cells as written in attributes: office:value (an xsd:double),
// office:time-value (an xsd:duration), office:boolean-value, and repeat counts.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace host::ods {

// "15", "-1.5E-3", "INF"; none when it is no number.
std::optional<double> ParseDouble(std::string_view text);
// "PT10H10M10.123456S", "-P1DT2H": days; none when malformed.
std::optional<double> ParseDuration(std::string_view text);
// "true" or "false" (and "1" or "0").
std::optional<bool> ParseBoolean(std::string_view text);
// Whether a cell's text is that of an error: Excel's ("#DIV/0!", "#N/A", ...) or LibreOffice's
// ("Err:502").
bool IsErrorText(std::string_view text);
// A repeat or span count: a whole number from 1 on; none otherwise.
std::optional<uint64_t> ParseCount(std::string_view text);

}  // namespace host::ods
