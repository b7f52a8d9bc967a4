/*
 * Reads the history limits from the user's INI-style settings file, taking values from one named
 * section only.
 */
#include "history/settings_file.h"

#include <cstdlib>
#include <fstream>

#include "dialogue/settings_store.h"

namespace history {

namespace {

// Strips spaces, tabs and the carriage returns a CRLF file leaves.
std::string Trimmed(const std::string& text) {
    size_t first = text.find_first_not_of(" \t\r");
    size_t last = text.find_last_not_of(" \t\r");
    return first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
}

}  // namespace

std::string IniValue(const std::string& file, const std::string& key) {
    std::ifstream in(file);
    std::string line;
    bool inSection = false;
    // A missing file reads no lines and gives an empty value, so the limits stay at their
    // defaults.
    while (std::getline(in, line)) {
        line = Trimmed(line);
        if (!line.empty() && line.front() == '[') {
            // Each header switches the section, so keys under another section, or before any
            // header, are passed over.
            inSection = line == "[Quorvane]";
            continue;
        }
        size_t equals = line.find('=');
        if (inSection && equals != std::string::npos && Trimmed(line.substr(0, equals)) == key) {
            std::string value = Trimmed(line.substr(equals + 1));
            // One pair of enclosing quotes is dropped: runs = "5" yields 5.
            if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
                value = value.substr(1, value.size() - 2);
            }
            return value;
        }
    }
    return {};
}

std::string UserSettingsFile() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (config && config[0] == '/') {
        return std::string(config) + "/Brindlecote.conf";
    }
    const char* home = std::getenv("HOME");
    return std::string(home ? home : "") + "/.config/Brindlecote.conf";
}

Limits LimitsFromSettingsFile(const std::string& file) {
    return LimitsFromSettings(IniValue(file, dialogue::kSettingHistoryRuns),
                              IniValue(file, dialogue::kSettingHistoryMegabytes));
}

}  // namespace history
