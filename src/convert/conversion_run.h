// The conversion run behind "Start Converting": every file of the list is opened in a new hidden
// host instance of its own, converted over the chosen scope, saved in place and the instance quit.
//
// A file is either fully converted and saved or left as it was: when it cannot be opened the
// failure is reported once and the run goes on with the next file; when its conversion fails the
// failure is reported, the workbook is not saved, and the run goes on.
#pragma once

#include <cstdint>
#include <string>

#include "dialogue/mouse_pointer.h"
#include "dialogue/prompts.h"
#include "history/run_recorder.h"
#include "host/contract/host.h"
#include "host/contract/number_locale.h"

namespace convert {

using dialogue::kPointerBusy;
using dialogue::kPointerDefault;
using dialogue::kPointerHand;

// What the run reads from and sets on the main window.
class RunWindow {
public:
    virtual ~RunWindow() = default;
    virtual int32_t ListCount() = 0;
    virtual std::string ListText(int32_t index) = 0;  // 1-based
    virtual bool Option3Selected() = 0;               // "Entire workbook"
    virtual bool Option4Selected() = 0;               // "Active sheet"
    virtual bool Option5Selected() = 0;               // "Block of specific cells"
    virtual int SelectorPosition() = 0;               // -1 when no conversion is selected
    virtual void SetMousePointer(int pointer) = 0;
};

inline constexpr char kNoFilesAdded[] = "No files added.";
inline constexpr char kNoRangeSelected[] = "You did not select a range. Please try again.";
inline constexpr char kDone[] = "Done.";

// history, when given, keeps every file the run saves so that the run can be undone.
void RunConversion(RunWindow& window, host::HostClass& hostClass, dialogue::Prompts& prompts,
                   const host::NumberLocale& locale, history::RunRecorder* history = nullptr);

}  // namespace convert
