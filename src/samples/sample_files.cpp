// Placeholder until the sample loader lands.
#include "samples/sample_files.h"

namespace samples {

void RecordSamplesAtStartup(const std::string&, app::SettingsStore&) {}

void LoadSamples(filelist::FileList&, app::Prompts&, app::SettingsStore&, const std::string&,
                 const std::function<void(const std::string&)>&) {}

}  // namespace samples
