#include "cli/extension_patterns.h"

namespace cli {

std::vector<std::string> ExtensionPatterns(const std::string& text) {
    std::vector<std::string> patterns;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find(',', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        std::string item = text.substr(start, end - start);
        item.erase(0, item.find_first_not_of(" \t"));
        item.erase(item.find_last_not_of(" \t") + 1);
        if (item.starts_with("*.")) {
            item.erase(0, 2);
        } else if (item.starts_with('.')) {
            item.erase(0, 1);
        }
        if (!item.empty()) {
            patterns.push_back(item);
        }
        start = end + 1;
    }
    return patterns;
}

std::vector<std::string> NamePatterns(const std::vector<std::string>& extensions) {
    std::vector<std::string> patterns;
    for (const std::string& extension : extensions) {
        patterns.push_back("*." + extension);
    }
    return patterns;
}

std::string PatternsText(const std::vector<std::string>& extensions) {
    std::string text;
    for (const std::string& pattern : NamePatterns(extensions)) {
        text += (text.empty() ? "" : ", ") + pattern;
    }
    return text;
}

}  // namespace cli
