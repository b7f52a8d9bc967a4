#include "convert/undo_last_run.h"

#include "history/undo.h"

namespace convert {

namespace {

std::string FilesText(size_t count) {
    return std::to_string(count) + (count == 1 ? " file" : " files");
}

}  // namespace

void UndoLastRun(dialogue::Prompts& prompts, const std::string& root) {
    std::optional<history::StoredRun> last = history::LastRun(root);
    if (!last) {
        prompts.MessageBox(kNoRunToUndo, dialogue::kOkOnly);
        return;
    }
    const history::Journal& journal = last->journal;
    std::string run = "\"" + journal.conversion + "\" on " + FilesText(journal.files.size()) + ", run at " +
                      journal.started.substr(0, 16);
    if (!journal.undone.empty()) {
        prompts.MessageBox("The last run (" + run + ") was already undone.", dialogue::kOkOnly);
        return;
    }
    std::string question = "Undo the last run?\r\n\r\n" + run +
                           ".\r\n\r\nEvery file that still holds what that run wrote gets back what it held before.";
    if (prompts.MessageBox(question, dialogue::kYesNo) != dialogue::Answer::Yes) {
        return;
    }
    history::UndoResult result = history::UndoRun(root, journal.id);
    if (result.status == history::UndoStatus::Busy) {
        prompts.MessageBox("The last run (" + run + ") is still going on or being undone.", dialogue::kOkOnly);
        return;
    }
    if (result.status == history::UndoStatus::AlreadyUndone) {
        prompts.MessageBox("The last run (" + run + ") was already undone.", dialogue::kOkOnly);
        return;
    }
    size_t back = 0;
    std::string left;
    for (const history::FileUndo& file : result.files) {
        if (file.status == history::FileUndoStatus::Left) {
            left += "\r\n\"" + file.path + "\": " + file.reason;
        } else {
            ++back;
        }
    }
    if (left.empty()) {
        prompts.MessageBox("The last run is undone: " + FilesText(back) + " as before.", dialogue::kOkOnly);
    } else {
        prompts.MessageBox(std::to_string(back) + " of " + FilesText(result.files.size()) +
                               " as before. These could not be restored and are left as they are:" + left,
                           dialogue::kOkOnly + dialogue::kExclamation);
    }
}

}  // namespace convert
