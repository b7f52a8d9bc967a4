// The sample workbooks beside the program: recorded at the first start, loaded by
// "Load Sample/Example Files".
#pragma once

#include <functional>
#include <string>

#include "app/prompts.h"
#include "app/settings_store.h"
#include "filelist/file_list.h"

namespace samples {

// Start-up steps: while "Snapshot" is empty, record the files of the Samples folder beside the
// program (programFolder has no trailing separator).
void RecordSamplesAtStartup(const std::string& programFolder, app::SettingsStore& settings);

// "Load Sample/Example Files". openFolder opens a folder in the desktop's file browser.
void LoadSamples(filelist::FileList& list, app::Prompts& prompts, app::SettingsStore& settings,
                 const std::string& programFolder, const std::function<void(const std::string&)>& openFolder);

}  // namespace samples
