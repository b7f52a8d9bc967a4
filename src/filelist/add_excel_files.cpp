#include <optional>

#include "dialogue/reporting.h"
#include "filelist/add_files.h"
#include "filelist/collapse_backslashes.h"
#include "filelist/split_text.h"
#include "host/contract/failure.h"

namespace filelist {

void AddExcelFiles(ListServices& services) {
    dialogue::ReportingProcedure proc(services.prompts, dialogue::kContextPushButton1);
    std::string answer;
    bool tooManyFiles = false;
    proc.Line(100, [&] {
        try {
            answer = services.prompts.OpenFileNames(kAddFilesTitle, kAddFilesFilter, kFileNameBufferSize);
        } catch (const host::Failure& failure) {
            if (failure.Number() != host::errors::kTooManyFiles) {
                throw;
            }
            tooManyFiles = true;
        }
    });
    if (tooManyFiles) {
        services.prompts.MessageBox(kTooManyFilesText, dialogue::kOkOnly);
        return;
    }
    if (proc.Test(102, [&] { return answer.empty(); })) {
        return;
    }
    std::vector<std::string> parts;
    proc.Line(104, [&] { parts = SplitText(answer, '\0'); });
    if (proc.Test(106, [&] { return parts.size() == 1; })) {
        proc.Line(108, [&] { services.list.Append(answer); });
        return;
    }
    for (size_t i = 1; i < parts.size(); ++i) {
        proc.Line(110, [&] { services.list.Append(CollapseBackslashes(parts[0] + kPathSeparator + parts[i])); });
    }
}

}  // namespace filelist
