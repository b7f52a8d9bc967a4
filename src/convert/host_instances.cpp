#include "convert/host_instances.h"

#include "dialogue/reporting.h"

namespace convert {

bool PresenceCheck(host::HostClass& hostClass, dialogue::Prompts& prompts) {
    std::shared_ptr<host::Application> instance;
    dialogue::IgnoringFailures([&] { instance = hostClass.CreateObject(); });
    if (instance) {
        return true;
    }
    const char* separator = "\r\n\r\n";
    prompts.MessageBox(std::string("Error 842001. A normal instance of Excel could not be created.") + separator +
                           "1. Please make sure Excel is installed on this computer." + separator +
                           "2. Please open Excel normally and make sure a blank spreadsheet opens immediately "
                           "without any interrupting window (such as an Excel file recovery window)." +
                           separator +
                           "3. Please make sure that when you double-click on a XLS or XLSX file that Excel "
                           "opens normally without any interrupting messages." +
                           separator +
                           "4. All versions of Excel are supported by this software except for the rare Excel "
                           "Starter and Student editions.",
                       dialogue::kOkOnly);
    return false;
}

bool IsHostRunning(host::HostClass& hostClass) {
    return dialogue::FalseOnFailure([&] { return hostClass.GetObject()->DefaultProperty() == "Microsoft Excel"; });
}

bool HostRunningCheck(host::HostClass& hostClass, dialogue::Prompts& prompts) {
    if (!IsHostRunning(hostClass)) {
        return false;
    }
    dialogue::Answer answer = prompts.MessageBox(
        "Excel may be open. It is recommended that you close Excel first.\r"
        "Use Ctrl+Alt+Del > Task Manager > EXCEL.EXE if necessary.\r\n\r\n"
        "Would you like to proceed anyway?",
        dialogue::kYesNo);
    return answer != dialogue::Answer::Yes;
}

std::shared_ptr<host::Application> OpenInNewInstance(host::HostClass& hostClass, const std::string& path) {
    std::shared_ptr<host::Application> instance = hostClass.CreateObject();
    try {
        instance->Workbooks().Open(path);
    } catch (...) {
        dialogue::IgnoringFailures([&] { instance->Quit(); });
        throw;
    }
    return instance;
}

std::optional<host::Range> BlockPrompt(host::Application& app) {
    return dialogue::NoneOnFailure<host::Range>([&] { return app.InputBox(kBlockPromptText, 8); });
}

}  // namespace convert
