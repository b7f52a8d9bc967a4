// The per-user settings store: named text values under the application name "Brindlecote" and
// the section "Quorvane". Every read names its default; a read never creates anything; a write
// stores the text unchanged at once.
#pragma once

#include <map>
#include <string>

namespace dialogue {

inline constexpr char kSettingCombo[] = "Combo";
inline constexpr char kSettingType[] = "Type";
inline constexpr char kSettingExtension[] = "Extension";
inline constexpr char kSettingLastFolder[] = "LastFolder";
inline constexpr char kSettingSnapshot[] = "Snapshot";
// The key "Snapshot" is scrambled with; a setting, so that no key is built into the program.
inline constexpr char kSettingScrambleKey[] = "ScrambleKey";
// The run history's limits: the runs kept, and the megabytes of kept files.
inline constexpr char kSettingHistoryRuns[] = "HistoryRuns";
inline constexpr char kSettingHistoryMegabytes[] = "HistoryMegabytes";

class SettingsStore {
public:
    virtual ~SettingsStore() = default;
    virtual std::string Read(const std::string& key, const std::string& defaultValue) const = 0;
    virtual void Write(const std::string& key, const std::string& value) = 0;
};

// A store in memory, for tests and tools.
class MemorySettings : public SettingsStore {
public:
    std::string Read(const std::string& key, const std::string& defaultValue) const override {
        auto found = values.find(key);
        return found == values.end() ? defaultValue : found->second;
    }
    void Write(const std::string& key, const std::string& value) override { values[key] = value; }

    std::map<std::string, std::string> values;
};

}  // namespace dialogue
