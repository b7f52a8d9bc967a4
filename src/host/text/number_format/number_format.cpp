/*
 * Renders numbers and text under a format code. Parse compiles the code once and keeps the
 * compiled form behind a shared pointer. Format picks a section for the value and hands it to the
 * date-time or number renderer. A compiled form that is missing, invalid or has no sections falls
 * back to General for numbers and to unchanged text for text.
 */
#include "host/text/number_format/number_format.h"

#include <cmath>

#include "host/text/number_format/format_compiled.h"

namespace host::numfmt {

namespace {

// A number the format cannot show (a date out of the calendar, a value no condition admits) fills the
// cell with '#'.
constexpr std::string_view kOverflow = "########";

// AppendGeneral renders a magnitude, so the sign is written here first; -0.0 is not below zero and
// gets no sign.
void AppendSignedGeneral(double value, const NumberLocale& locale, std::string& out) {
    if (value < 0) {
        out += '-';
    }
    AppendGeneral(std::fabs(value), locale, out);
}

// The section a number is shown with; null when a conditional format has none for it.
const Section* SelectSection(const CompiledFormat& format, double value) {
    const std::vector<Section>& sections = format.numberSections;
    if (format.conditional) {
        // Conditions are tried in order on at most the first three sections, and the first that
        // holds wins: with [<100] and [>=100], 250 fails the first and takes the second.
        for (size_t i = 0; i < sections.size() && i < 3; ++i) {
            if (sections[i].condition.Holds(value)) {
                return &sections[i];
            }
        }
        return nullptr;
    }
    switch (sections.size()) {
        case 1:
            return &sections[0];
        case 2:
            return value < 0 ? &sections[1] : &sections[0];
        default:
            // With three or more sections, a positive value takes the first, a negative one the
            // second and zero the third.
            return value > 0 ? &sections[0] : value < 0 ? &sections[1] : &sections[2];
    }
}

}  // namespace

NumberFormat NumberFormat::Parse(std::string_view code) {
    NumberFormat format;
    format.m_code = std::string(code);
    format.m_compiled = std::make_shared<const CompiledFormat>(CompileFormat(code));
    return format;
}

std::string NumberFormat::Format(double value, const NumberLocale& locale, bool date1904) const {
    std::string out;
    // NaN and infinities never reach section selection or the renderers.
    if (!std::isfinite(value)) {
        out = "#NUM!";
        return out;
    }
    const CompiledFormat* format = m_compiled.get();
    if (format == nullptr || !format->valid || format->numberSections.empty()) {
        AppendSignedGeneral(value, locale, out);
        return out;
    }
    const Section* section = SelectSection(*format, value);
    if (section == nullptr) {
        out = kOverflow;
    } else if (section->kind == SectionKind::DateTime) {
        // A date the renderer refuses fills the cell with '#', like a value no condition admits.
        if (!AppendDateTime(*section, value, date1904, locale, out)) {
            out = kOverflow;
        }
    } else {
        AppendNumber(*section, value, locale, out);
    }
    return out;
}

std::string NumberFormat::FormatText(std::string_view text) const {
    const CompiledFormat* format = m_compiled.get();
    if (format == nullptr || !format->valid || !format->hasTextSection) {
        return std::string(text);
    }
    std::string out;
    AppendText(format->textSection, text, out);
    return out;
}

bool NumberFormat::IsDateTime() const {
    const CompiledFormat* format = m_compiled.get();
    return format != nullptr && format->valid && !format->numberSections.empty() &&
           format->numberSections[0].kind == SectionKind::DateTime;
}

bool NumberFormat::ShowsPlainNumbers() const {
    const CompiledFormat* format = m_compiled.get();
    // What cannot be parsed shows as General.
    return format == nullptr || !format->valid || format->numberSections.empty() || format->plainNumbers;
}

}  // namespace host::numfmt
