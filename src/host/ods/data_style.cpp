/*
 * Turns a parsed OpenDocument data style into a single format-code string. SectionOf walks the
 * style's children in order and appends a code for each one, using helpers that build digit
 * placeholders, quoted literals, fractions and exponents. FormatCodeOf then joins that section
 * with the sections of the styles that the style's map children point at. Condition turns each map
 * condition into a bracketed comparison. Only the recognised LibreOffice patterns become plain
 * positive, negative, zero and text sections, and any other map becomes a conditional section.
 */
#include "host/ods/data_style.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace host::ods {

namespace {

// Reads a whole, non-negative integer attribute. A missing, partly numeric or negative value gives
// fallback, so "12abc" and "-1" both return fallback, and any accepted value is capped at 30.
int IntAttribute(const StyleNode& node, std::string_view local, int fallback) {
    std::string_view text = node.Attribute(local);
    int value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < 0) {
        return fallback;
    }
    return std::min(value, 30);  // no format shows more digits than that
}

// Only the exact text "true" counts; "1" or "TRUE" read as false.
bool IsTrue(const StyleNode& node, std::string_view local) {
    return node.Attribute(local) == "true";
}

// Literal text, quoted; a quote itself is written escaped between quoted stretches.
void AppendLiteral(std::string& out, std::string_view text) {
    // open tracks whether a quoted stretch is in progress. For a"b the output is "a"\""b": the
    // quote closes the first stretch and is written escaped, then a new stretch opens for b. Empty
    // text appends nothing.
    bool open = false;
    for (char c : text) {
        if (c == '"') {
            if (open) {
                out += '"';
                open = false;
            }
            out += "\\\"";
            continue;
        }
        if (!open) {
            out += '"';
            open = true;
        }
        out += c;
    }
    if (open) {
        out += '"';
    }
}

// The integer placeholders: at least one, min zeros at the right, grouping as "#,##0", and room
// for embedded texts at their digit positions. Grouping survives text after the last digit
// ("#,##0 "), not text between digits ("000-0000"), as LibreOffice shows them.
std::string IntegerDigits(const StyleNode& number, int minDigits, bool grouping) {
    std::vector<std::pair<int, std::string>> embedded;  // position from the decimal point, text
    int width = std::max(minDigits, 1);
    for (const StyleNode& child : number.children) {
        if (child.name == "embedded-text") {
            // A missing or invalid position counts as 0, which places the text after the last
            // digit.
            int position = IntAttribute(child, "position", 0);
            embedded.emplace_back(position, child.text);
            // Text at position p is written after the digit at place p+1, so that place must
            // exist.
            width = std::max(width, position + 1);
            // Any text at a nonzero position turns grouping off for the whole number.
            grouping = grouping && position == 0;
        }
    }
    if (grouping) {
        // Grouping needs four places to hold its one comma: minDigits 1 with grouping gives
        // "#,##0".
        width = std::max(width, 4);
    }
    std::string out;
    // Places count down from the left: those at or below minDigits are '0' and the rest are '#'.
    // For example, minDigits 7 with "-" at position 4 gives 000"-"0000.
    for (int place = width; place >= 1; --place) {
        out += place <= minDigits ? '0' : '#';
        // Only one comma is written, after place 4, as in "#,##0".
        if (grouping && place == 4) {
            out += ',';
        }
        for (const auto& [position, text] : embedded) {
            if (position == place - 1) {
                AppendLiteral(out, text);
            }
        }
    }
    return out;
}

std::string DecimalDigits(const StyleNode& number, int places) {
    if (places <= 0) {
        return {};
    }
    // min-decimal-places defaults to all the places and is capped by them: 4 places with a minimum
    // of 2 gives ".00##".
    int required = IntAttribute(number, "min-decimal-places", places);
    required = std::min(required, places);
    return "." + std::string(static_cast<size_t>(required), '0') +
           std::string(static_cast<size_t>(places - required), '#');
}

void AppendNumber(std::string& out, const StyleNode& number) {
    // Only a missing decimal-places attribute gives "General"; an explicit "0" goes on and just
    // writes no decimals.
    if (number.Attribute("decimal-places").empty()) {
        out += "General";
        return;
    }
    out += IntegerDigits(number, IntAttribute(number, "min-integer-digits", 0), IsTrue(number, "grouping"));
    out += DecimalDigits(number, IntAttribute(number, "decimal-places", 0));
    double factor = 0;
    std::string_view text = number.Attribute("display-factor");
    // A missing or unparseable factor leaves 0, which writes no commas.
    std::from_chars(text.data(), text.data() + text.size(), factor);
    // Each whole division by 1000 adds one comma: 1000000 gives two, while 1500 gives none.
    for (double f = factor; f >= 1000 && std::fmod(f, 1000) == 0; f /= 1000) {
        out += ',';
    }
}

void AppendScientific(std::string& out, const StyleNode& number) {
    // The defaults here are 1, unlike number's 0, so a bare element gives "0E+00".
    int minDigits = IntAttribute(number, "min-integer-digits", 1);
    int interval = IntAttribute(number, "exponent-interval", 1);
    // exponent-interval widens the mantissa with '#': an interval of 3 with minDigits 1 gives
    // "##0".
    int width = std::max({minDigits, interval, 1});
    for (int place = width; place >= 1; --place) {
        out += place <= minDigits ? '0' : '#';
    }
    out += DecimalDigits(number, IntAttribute(number, "decimal-places", 0));
    out += "E+";
    // min-exponent-digits defaults to 2 and is raised to at least 1.
    out += std::string(static_cast<size_t>(std::max(IntAttribute(number, "min-exponent-digits", 2), 1)), '0');
}

void AppendFraction(std::string& out, const StyleNode& fraction) {
    // The integer part is written only when the attribute is present; a value of 0 writes "#",
    // giving "# ?/?".
    if (!fraction.Attribute("min-integer-digits").empty()) {
        int minDigits = IntAttribute(fraction, "min-integer-digits", 0);
        out += minDigits > 0 ? std::string(static_cast<size_t>(minDigits), '0') : "#";
        out += ' ';
    }
    out += std::string(static_cast<size_t>(std::max(IntAttribute(fraction, "min-numerator-digits", 1), 1)), '?');
    out += '/';
    int fixed = IntAttribute(fraction, "denominator-value", 0);
    std::string_view fixedText = fraction.Attribute("denominator-value");
    // The attribute's own text is written rather than the parsed value, because IntAttribute caps
    // at 30: denominator-value 100 still gives "?/100". A zero or invalid value falls back to '?'
    // digits.
    if (fixed > 0 && !fixedText.empty()) {
        out += fixedText;
    } else {
        out += std::string(static_cast<size_t>(std::max(IntAttribute(fraction, "min-denominator-digits", 1), 1)), '?');
    }
}

const char* NamedColour(std::string_view hex) {
    std::string lower(hex);
    // The match ignores case, so "#FF0000" gives "[Red]". Any other colour gives an empty string,
    // which means no colour.
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    static const std::pair<const char*, const char*> kColours[] = {
        {"#000000", "[Black]"},   {"#0000ff", "[Blue]"}, {"#00ffff", "[Cyan]"},  {"#00ff00", "[Green]"},
        {"#ff00ff", "[Magenta]"}, {"#ff0000", "[Red]"},  {"#ffffff", "[White]"}, {"#ffff00", "[Yellow]"},
    };
    for (const auto& [code, name] : kColours) {
        if (lower == code) {
            return name;
        }
    }
    return "";
}

// The style's own content as one section, its maps aside.
std::string SectionOf(const DataStyle& style) {
    // The three sections show TRUE for positive and negative numbers and FALSE for zero; the
    // children are not read.
    if (style.name == "boolean-style") {
        return "\"TRUE\";\"TRUE\";\"FALSE\"";
    }
    const bool percentage = style.name == "percentage-style";
    // Only an explicit "false" makes hours elapsed; a missing attribute keeps clock hours.
    const bool elapsed = style.name == "time-style" && style.Attribute("truncate-on-overflow") == "false";
    // The colour goes in front of the section wherever text-properties appears among the children.
    // A later text-properties replaces an earlier one, even when it names no colour.
    std::string colour;
    std::string out;
    for (const StyleNode& child : style.children) {
        const std::string& name = child.name;
        const bool isLong = child.Attribute("style") == "long";
        if (name == "number") {
            AppendNumber(out, child);
        } else if (name == "scientific-number") {
            AppendScientific(out, child);
        } else if (name == "fraction") {
            AppendFraction(out, child);
        } else if (name == "text" || name == "currency-symbol") {
            if (percentage && name == "text") {
                // Each '%' is written bare as the percent sign and the stretches around it are
                // quoted: text ' %' gives '" "%'.
                size_t from = 0;
                for (size_t at = child.text.find('%'); at != std::string::npos; at = child.text.find('%', from)) {
                    AppendLiteral(out, std::string_view(child.text).substr(from, at - from));
                    out += '%';
                    from = at + 1;
                }
                AppendLiteral(out, std::string_view(child.text).substr(from));
            } else {
                AppendLiteral(out, child.text);
            }
        } else if (name == "text-content") {
            out += '@';
        } else if (name == "fill-character") {
            // An empty fill character writes nothing rather than a bare '*'.
            if (!child.text.empty()) {
                out += '*';
                out += child.text;
            }
        } else if (name == "day") {
            out += isLong ? "dd" : "d";
        } else if (name == "month") {
            out += IsTrue(child, "textual") ? (isLong ? "mmmm" : "mmm") : (isLong ? "mm" : "m");
        } else if (name == "year") {
            out += isLong ? "yyyy" : "yy";
        } else if (name == "day-of-week") {
            out += isLong ? "dddd" : "ddd";
        } else if (name == "hours") {
            // Bracketed hours are elapsed hours, which keep counting past 24.
            out += elapsed ? (isLong ? "[hh]" : "[h]") : (isLong ? "hh" : "h");
        } else if (name == "minutes") {
            out += isLong ? "mm" : "m";
        } else if (name == "seconds") {
            out += isLong ? "ss" : "s";
            int places = IntAttribute(child, "decimal-places", 0);
            if (places > 0) {
                // At most three decimal places of seconds are written.
                out += "." + std::string(static_cast<size_t>(std::min(places, 3)), '0');
            }
        } else if (name == "am-pm") {
            out += "AM/PM";
        } else if (name == "text-properties") {
            colour = NamedColour(child.Attribute("color"));
        }
    }
    return colour + out;
}

// "value()>=0" as "[>=0]"; empty when it is no comparison of the value with a number.
std::string Condition(std::string_view condition) {
    // Spaces are dropped first, so "value() >= 0" and "value()>=0" give the same result.
    std::string compact;
    for (char c : condition) {
        if (c != ' ') {
            compact += c;
        }
    }
    constexpr std::string_view kValue = "value()";
    // The condition must start with value(); anything else, such as a text test, yields an empty
    // string.
    if (compact.rfind(kValue, 0) != 0) {
        return {};
    }
    std::string_view rest = std::string_view(compact).substr(kValue.size());
    std::string op;
    // Two-character operators are tried before one-character ones, so "<=" is never read as "<"
    // followed by "=0".
    for (std::string_view candidate : {"<=", ">=", "!=", "<>", "==", "<", ">", "="}) {
        if (rest.rfind(candidate, 0) == 0) {
            op = std::string(candidate);
            break;
        }
    }
    if (op.empty()) {
        return {};
    }
    std::string_view operand = rest.substr(op.size());
    double number = 0;
    // The rest must read wholly as a number; "+5" or "0abc" fail and give an empty string.
    auto [end, error] = std::from_chars(operand.data(), operand.data() + operand.size(), number);
    if (operand.empty() || error != std::errc() || end != operand.data() + operand.size()) {
        return {};
    }
    if (op == "!=") {
        op = "<>";
    } else if (op == "==") {
        op = "=";
    }
    // The operand keeps its written form: "value()!=1e3" gives "[<>1e3]".
    return "[" + op + std::string(operand) + "]";
}

}  // namespace

std::string FormatCodeOf(const DataStyle& style, const std::map<std::string, DataStyle, std::less<>>& styles) {
    std::string own = SectionOf(style);
    // A text style's own section is its text section, so three General sections go in front of it
    // for positive, negative and zero numbers.
    if (style.name == "text-style") {
        // Numbers under a text style show as they would without one.
        own = "General;-General;General;" + own;
    }
    std::vector<std::pair<std::string, std::string>> maps;  // condition, section
    for (const StyleNode& child : style.children) {
        if (child.name != "map") {
            continue;
        }
        auto target = styles.find(child.Attribute("apply-style-name"));
        std::string condition = Condition(child.Attribute("condition"));
        // A map is kept only when its target style exists, its condition converts and it does not
        // point back at the style itself. The target contributes only its own section, not its
        // maps.
        if (target != styles.end() && !condition.empty() && &target->second != &style) {
            maps.emplace_back(condition, SectionOf(target->second));
        }
    }
    if (maps.empty()) {
        return own;
    }
    // A text style with one map shows every number by it, whatever the condition says (LibreOffice
    // writes Excel's "m/d/yyyy;@" so): as a code of a number section and a text section, which
    // shows a negative number under a date as a date that cannot be, not as a plain number.
    if (style.name == "text-style" && maps.size() == 1 &&
        std::any_of(style.children.begin(), style.children.end(),
                    [](const StyleNode& child) { return child.name == "text-content"; })) {
        // SectionOf is called again here rather than using own, which for a text style already
        // carries the General prefix.
        return maps[0].second + ";" + SectionOf(style);
    }
    // LibreOffice's way of writing "pos;neg", "pos;neg;zero" and "pos;neg;zero;text".
    if (maps.size() == 1 && maps[0].first == "[>=0]" && style.name != "text-style") {
        return maps[0].second + ";" + own;
    }
    // For example, maps [>0] and [<0] on a number style give "pos;neg;own", with own as the zero
    // section. With a third [=0] map on a text style, all four sections are plain.
    if (maps.size() >= 2 && maps[0].first == "[>0]" && maps[1].first == "[<0]") {
        if (maps.size() == 2 && style.name != "text-style") {
            return maps[0].second + ";" + maps[1].second + ";" + own;
        }
        if (maps.size() == 3 && maps[2].first == "[=0]" && style.name == "text-style") {
            return maps[0].second + ";" + maps[1].second + ";" + maps[2].second + ";" + SectionOf(style);
        }
    }
    std::string code;
    // The first two maps become conditional sections such as "[<100]...;", and any further map is
    // dropped.
    for (size_t i = 0; i < maps.size() && i < 2; ++i) {
        code += maps[i].first + maps[i].second + ";";
    }
    // A text style adds a General section for the remaining numbers before its text section.
    return code + (style.name == "text-style" ? "General;" + SectionOf(style) : own);
}

}  // namespace host::ods
