#include "convert/conversion_run.h"

#include <memory>
#include <optional>

#include "convert/host_instances.h"
#include "convert/range_conversion.h"
#include "dialogue/reporting.h"

namespace convert {

namespace {

// Runs one conversion; a failure is passed on naming the file, which is then not saved.
void ConvertNamingFile(const std::string& path, const std::function<void()>& conversion) {
    try {
        conversion();
    } catch (const std::exception& error) {
        host::Failure failure = dialogue::AsFailure(error);
        throw host::Failure(failure.Number(),
                            "\"" + path + "\" was not converted and is left as it was: " + failure.Description());
    }
}

}  // namespace

void RunConversion(RunWindow& window, host::HostClass& hostClass, dialogue::Prompts& prompts,
                   const host::NumberLocale& locale, history::RunRecorder* history) {
    dialogue::ReportingProcedure proc(prompts, dialogue::kContextPushButton2);
    RangeConversion conversion([&window] { return window.SelectorPosition(); }, locale);

    if (!proc.Test(100, [&] { return window.ListCount() > 0; })) {
        proc.Line(102, [&] { prompts.MessageBox(kNoFilesAdded, dialogue::kOkOnly); });
        return;
    }
    proc.Line(104, [&] { window.SetMousePointer(kPointerBusy); });
    bool abandon = false;
    proc.Line(106, [&] { abandon = HostRunningCheck(hostClass, prompts); });
    if (!abandon) {
        bool rangeMissing = false;
        int32_t last = 0;
        proc.Line(108, [&] { last = window.ListCount(); });
        for (int32_t entry = 1; entry <= last; ++entry) {
            std::string path;
            std::shared_ptr<host::Application> instance;
            std::shared_ptr<host::Workbook> workbook;
            if (!proc.Line(110, [&] { path = window.ListText(entry); })) {
                continue;
            }
            proc.Line(112, [&] { window.SetMousePointer(kPointerBusy); });
            if (!proc.Line(114, [&] { instance = OpenInNewInstance(hostClass, path); })) {
                continue;
            }
            proc.Line(116, [&] { window.SetMousePointer(kPointerBusy); });
            bool converted = proc.Line(118, [&] {
                host::Workbooks& books = instance->Workbooks();
                workbook = books.Item(books.Count());
            });
            proc.Line(120, [&] { window.SetMousePointer(kPointerBusy); });
            if (converted && proc.Test(122, [&] { return window.Option3Selected(); })) {
                converted = proc.Line(
                    124, [&] { ConvertNamingFile(path, [&] { conversion.ConvertEntireWorkbook(*workbook); }); });
            } else if (converted && proc.Test(126, [&] { return window.Option4Selected(); })) {
                proc.Line(128, [&] { window.SetMousePointer(kPointerBusy); });
                converted =
                    proc.Line(130, [&] { ConvertNamingFile(path, [&] { conversion.ConvertActiveSheet(*workbook); }); });
            } else if (converted && proc.Test(132, [&] { return window.Option5Selected(); })) {
                proc.Line(134, [&] { window.SetMousePointer(kPointerBusy); });
                proc.Line(136, [&] { instance->SetVisible(true); });
                std::optional<host::Range> block;
                proc.Line(138, [&] { block = BlockPrompt(*instance); });
                if (proc.Test(140, [&] { return block.has_value(); })) {
                    proc.Line(142, [&] { rangeMissing = false; });
                    converted =
                        proc.Line(144, [&] { ConvertNamingFile(path, [&] { conversion.ConvertBlock(*block); }); });
                } else {
                    proc.Line(146, [&] { rangeMissing = true; });
                    proc.Line(148, [&] { prompts.MessageBox(kNoRangeSelected, dialogue::kOkOnly); });
                }
            }
            if (converted) {
                proc.Line(150, [&] {
                    history::RunRecorder::FileScope keep(history);
                    workbook->Save();
                });
            }
            proc.Line(152, [&] { instance->Quit(); });
        }
        if (proc.Test(154, [&] { return !rangeMissing; })) {
            proc.Line(156, [&] { prompts.MessageBox(kDone, dialogue::kOkOnly); });
        }
    }
    proc.Line(158, [&] { window.SetMousePointer(kPointerDefault); });
}

}  // namespace convert
