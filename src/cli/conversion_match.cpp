#include "cli/conversion_match.h"

#include <algorithm>
#include <cctype>

#include "convert/catalogue.h"

namespace cli {

namespace {

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

}  // namespace

std::vector<std::string> LabelsMatching(const std::string& text) {
    std::string typed = Lower(text);
    std::vector<std::string> first;
    std::vector<std::string> others;
    if (typed.find_first_not_of(' ') == std::string::npos) {
        return first;
    }
    for (const convert::Conversion& entry : convert::Catalogue()) {
        std::string label(entry.label);
        std::string lower = Lower(label);
        for (size_t at = lower.find(typed); at != std::string::npos; at = lower.find(typed, at + 1)) {
            if (at == 0) {
                first.push_back(label);
                break;
            }
            if (lower[at - 1] == ' ') {
                others.push_back(label);
                break;
            }
        }
    }
    first.insert(first.end(), others.begin(), others.end());
    return first;
}

std::string UnknownConversionText(const std::string& text) {
    std::vector<std::string> labels = LabelsMatching(text);
    if (labels.empty()) {
        return "unknown conversion '" + text + "' (--list shows them)";
    }
    std::string list;
    for (const std::string& label : labels) {
        list += (list.empty() ? "\"" : ", \"") + label + "\"";
    }
    if (labels.size() == 1) {
        return "unknown conversion '" + text + "'; did you mean " + list + "?";
    }
    return "conversion '" + text + "' matches several labels: " + list +
           "; give the whole label or its index (--list shows them)";
}

}  // namespace cli
