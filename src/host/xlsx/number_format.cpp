// Placeholder: renders every number in its shortest form until the renderer lands.
#include "host/xlsx/number_format.h"

#include "host/number_text.h"

namespace host::xlsx {

struct CompiledFormat {};

NumberFormat NumberFormat::Parse(std::string_view code) {
    NumberFormat format;
    format.m_code = std::string(code);
    return format;
}

std::string NumberFormat::Format(double value, const NumberLocale&, bool) const { return ShortestText(value); }

std::string NumberFormat::FormatText(std::string_view text) const { return std::string(text); }

std::string_view BuiltinFormatCode(int id) { return id == 0 ? "General" : ""; }

}  // namespace host::xlsx
