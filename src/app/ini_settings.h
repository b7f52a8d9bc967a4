// The settings store on disk: the INI file "Brindlecote.conf" in the user's configuration folder
// ($XDG_CONFIG_HOME, or ~/.config when that is unset), every value in the section [Quorvane].
//
// Every write reaches the disk before Write returns. Values are text: a hand-edited value that
// reads as a list ("a,b" without quotes) comes back joined with ","; a value with no text form
// reads as missing.
#pragma once

#include <QString>

#include "dialogue/settings_store.h"

namespace app {

inline constexpr char kSettingsApplication[] = "Brindlecote";
inline constexpr char kSettingsSection[] = "Quorvane";

class IniSettings : public dialogue::SettingsStore {
public:
    explicit IniSettings(QString filePath = UserSettingsFile());

    // $XDG_CONFIG_HOME/Brindlecote.conf, or ~/.config/Brindlecote.conf.
    static QString UserSettingsFile();
    const QString& FilePath() const { return m_path; }

    std::string Read(const std::string& key, const std::string& defaultValue) const override;
    // Throws host::Failure(errors::kPermissionDenied) when the file cannot be written.
    void Write(const std::string& key, const std::string& value) override;

private:
    QString m_path;
};

}  // namespace app
