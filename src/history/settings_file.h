// The history's limits as the user set them in the settings file the window keeps
// ($XDG_CONFIG_HOME/Brindlecote.conf, section [Quorvane]), read without Qt for the command line.
#pragma once

#include <string>

#include "history/run_store.h"

namespace history {

// The text of key in the section [Quorvane] of the INI file, or empty.
std::string IniValue(const std::string& file, const std::string& key);
// $XDG_CONFIG_HOME/Brindlecote.conf, or ~/.config/Brindlecote.conf.
std::string UserSettingsFile();
Limits LimitsFromSettingsFile(const std::string& file = UserSettingsFile());

}  // namespace history
