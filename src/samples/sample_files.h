// The sample workbooks in the folder "Samples" beside the program: recorded at the first start
// under "Snapshot", loaded into the file list by "Load Sample/Example Files". Where the user may not
// write the program folder (a system-wide install), both work on the user's own copies of the samples
// instead, made once at the first start (samples/user_samples.h); "the Samples folder" below is
// whichever of the two the user works on.
//
// The record holds full paths only; the samples' contents are never restored, so a converted
// sample stays converted. The record is taken once and not refreshed: samples added later are not
// picked up, deleted ones are skipped, and a moved program folder loads nothing until "Snapshot"
// is cleared.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "dialogue/prompts.h"
#include "dialogue/reporting.h"
#include "dialogue/settings_store.h"
#include "filelist/file_list.h"

namespace samples {

inline constexpr char kOpenSamplesQuestion[] =
    "Would you like this software to open the folder where these sample files are stored (so that you can view "
    "them before working with them)?";

// programFolder + "/Samples", the installed samples (programFolder is the executable's folder,
// without a trailing separator).
std::string SamplesFolder(const std::string& programFolder);

// Take sample list: stores under "Snapshot" the scrambled full paths of the files in the Samples
// folder, joined by "|"; the empty text when it holds none or is missing. Hidden files count,
// sub-folders do not. Makes the user's copies first when they are due. No handler: failures pass to
// the caller.
void TakeSampleList(const std::string& programFolder, dialogue::SettingsStore& settings);

// Start-up's two checks: while "Snapshot" is empty, take the sample list; then, if it is still
// empty, take it once more. An empty Samples folder therefore is listed twice at every start.
//
// Without a procedure, failures pass to the caller and end both checks. With the start-up's
// reporting procedure, the checks are its statements `line` and `line + 2`: a failure is reported
// there and start-up goes on, and a failure while reading "Snapshot" lets the recording run.
// Form_Load uses the second form.
void RecordSamplesAtStartup(const std::string& programFolder, dialogue::SettingsStore& settings);
void RecordSamplesAtStartup(const std::string& programFolder, dialogue::SettingsStore& settings,
                            dialogue::ReportingProcedure& formLoad, int32_t line);

// Is listed: whether any row of the list equals path exactly (case-sensitive).
bool IsListed(const filelist::FileList& list, const std::string& path);

// "Load Sample/Example Files": appends every recorded sample that still exists and is not listed
// yet, in recorded order, then always asks kOpenSamplesQuestion (Yes/No, the short title); on Yes
// calls openFolder with the Samples folder + "/", which opens it in the desktop's file browser (its
// outcome is not checked).
//
// No handler of its own: the window's PushButton4_Click owns the reporting procedure and runs
// this as its one statement, line 100 under dialogue::kContextPushButton4. A failure ends the command
// there; rows appended before it stay.
void LoadSamples(filelist::FileList& list, dialogue::Prompts& prompts, dialogue::SettingsStore& settings,
                 const std::string& programFolder, const std::function<void(const std::string&)>& openFolder);

}  // namespace samples
