#include "samples/sample_files.h"

#include <vector>

#include "filelist/add_folder.h"
#include "filelist/collapse_backslashes.h"
#include "filelist/split_text.h"
#include "samples/path_exists.h"
#include "samples/scramble.h"
#include "samples/user_samples.h"

namespace samples {

namespace {

constexpr char kSeparator = filelist::kPathSeparator;

bool SnapshotIsEmpty(const dialogue::SettingsStore& settings) {
    return settings.Read(dialogue::kSettingSnapshot, "").empty();
}

// Read, never written: an unset key scrambles as every earlier record was.
std::string ScrambleKey(const dialogue::SettingsStore& settings) {
    return settings.Read(dialogue::kSettingScrambleKey, kDefaultScrambleKey);
}

}  // namespace

std::string SamplesFolder(const std::string& programFolder) {
    return programFolder + kSeparator + "Samples";
}

void TakeSampleList(const std::string& programFolder, dialogue::SettingsStore& settings) {
    std::string folder = PreparedSamplesFolder(programFolder);
    std::string joined;
    for (const std::string& name : filelist::ListFilesInFolder(folder, "*.*")) {
        joined += folder + kSeparator + name + '|';
    }
    if (!joined.empty()) {
        joined.pop_back();
    }
    settings.Write(dialogue::kSettingSnapshot, Scramble(joined, ScrambleKey(settings)));
}

void RecordSamplesAtStartup(const std::string& programFolder, dialogue::SettingsStore& settings) {
    if (SnapshotIsEmpty(settings)) {
        TakeSampleList(programFolder, settings);
    }
    if (SnapshotIsEmpty(settings)) {
        TakeSampleList(programFolder, settings);
    }
}

void RecordSamplesAtStartup(const std::string& programFolder, dialogue::SettingsStore& settings,
                            dialogue::ReportingProcedure& formLoad, int32_t line) {
    for (int32_t check : {line, line + 2}) {
        if (formLoad.Test(check, [&] { return SnapshotIsEmpty(settings); })) {
            formLoad.Line(check, [&] { TakeSampleList(programFolder, settings); });
        }
    }
}

bool IsListed(const filelist::FileList& list, const std::string& path) {
    bool listed = false;
    for (int32_t row = 1; row <= list.Count(); ++row) {
        if (list.Text(row) == path) {
            listed = true;
        }
    }
    return listed;
}

void LoadSamples(filelist::FileList& list, dialogue::Prompts& prompts, dialogue::SettingsStore& settings,
                 const std::string& programFolder, const std::function<void(const std::string&)>& openFolder) {
    for (const std::string& path :
         filelist::SplitText(Unscramble(settings.Read(dialogue::kSettingSnapshot, ""), ScrambleKey(settings)), '|')) {
        if (PathExists(path) && !IsListed(list, path)) {
            list.Append(path);
        }
    }
    if (prompts.MessageBox(kOpenSamplesQuestion, dialogue::kYesNo) == dialogue::Answer::Yes) {
        openFolder(WorkingSamplesFolder(programFolder) + kSeparator);
    }
}

}  // namespace samples
