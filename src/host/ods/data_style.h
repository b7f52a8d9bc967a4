// OpenDocument data styles (number:number-style, number:date-style, ...) as read from styles.xml and
// content.xml, and their translation to the format codes of the shared renderer
// (host::numfmt::NumberFormat), so that a cell is shown by the same rules whatever format it is
// saved in.
//
// The translation, element by element:
// - number:number: min-integer-digits zeros ('#' when 0), grouping as "#,##0", decimal-places
//   with min-decimal-places ("0.00##"), display-factor 1000^n as n trailing commas, embedded text
//   at its digit position (grouping kept for text after the last digit, dropped for text between
//   digits, as LibreOffice shows them). Without decimal-places it is "General" (how LibreOffice
//   writes it).
// - number:scientific-number as "0.00E+00" (exponent-interval as leading '#'), number:fraction as
//   "# ??/??" or "# ?/16"; without min-integer-digits the fraction has no integer part.
// - number:currency-symbol and number:text as quoted literal text; '%' in a percentage style is
//   the percent sign; number:text-content is "@"; number:fill-character is "*x".
// - Dates and times: day, month (textual or not), year, day-of-week, hours (elapsed "[h]" when
//   truncate-on-overflow is false), minutes, seconds with their decimals, am-pm. Era, quarter
//   and week-of-year cannot be expressed and are left out.
// - style:text-properties fo:color as one of the eight named colours when it is one of them.
// - style:map conditions: LibreOffice's own patterns (">=0"; ">0" and "<0"; and with "=0" for a
//   text style) become plain sections "pos;neg;zero;text"; a text style's one map, whatever its
//   condition, becomes "section;text" (every number shows by it, as in LibreOffice); other
//   conditions become "[<100]" sections, at most two of them (a third map is left out).
// - number:boolean-style shows "TRUE" for any nonzero number and "FALSE" for zero.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace host::ods {

// One element of a data style, with its attributes by local name (their namespaces do not
// overlap where it matters: number:, style:, fo:, loext:).
struct StyleNode {
    std::string name;  // local name: "number", "text", "map", "text-properties", ...
    std::map<std::string, std::string, std::less<>> attributes;
    std::string text;  // character content
    std::vector<StyleNode> children;

    std::string_view Attribute(std::string_view local) const {
        auto found = attributes.find(local);
        return found == attributes.end() ? std::string_view() : std::string_view(found->second);
    }
};

// A data style: the element itself ("number-style", "date-style", ...) and its children.
using DataStyle = StyleNode;

// The format code of a data style; styles names the others that its style:map elements apply.
std::string FormatCodeOf(const DataStyle& style, const std::map<std::string, DataStyle, std::less<>>& styles);

}  // namespace host::ods
