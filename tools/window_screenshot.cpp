// Draws the main window into a PNG as a user sees it after "Load Sample/Example Files":
//     window_screenshot PROGRAM_FOLDER OUTPUT.png
// tools/screenshot.sh runs it under a virtual display to make docs/window.png. The window is the
// program's own, with settings in memory and prompts that answer No, so nothing of the user's is read
// or changed and no box is opened.
#include <QApplication>
#include <QPixmap>
#include <cstdio>

#include "app/form1.h"
#include "samples/sample_files.h"
#include "support/scripted_prompts.h"

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    if (argc != 3) {
        std::fputs("usage: window_screenshot PROGRAM_FOLDER OUTPUT.png\n", stderr);
        return 2;
    }
    testing_support::ScriptedPrompts prompts;
    dialogue::MemorySettings settings;
    app::Form1Parts parts;
    parts.prompts = &prompts;
    parts.settings = &settings;
    parts.programFolder = QString::fromLocal8Bit(argv[1]);
    parts.homePageDraw = [] { return 1; };
    parts.openUrl = [](const QUrl&) {};

    app::Form1 form(parts);
    if (!form.Form_Load()) {
        std::fputs("window_screenshot: the window would not start\n", stderr);
        return 1;
    }
    form.PushButton4_Click();
    // The one box expected is the offer to open the Samples folder; anything else is a fault to show.
    for (const testing_support::ShownBox& box : prompts.Shown()) {
        if (box.text != samples::kOpenSamplesQuestion) {
            std::fprintf(stderr, "window_screenshot: the window said: %s\n", box.text.c_str());
            return 1;
        }
    }
    if (form.FileList()->Count() == 0) {
        std::fprintf(stderr, "window_screenshot: no sample workbooks in %s/Samples\n", argv[1]);
        return 1;
    }
    form.show();
    QApplication::processEvents();
    if (!form.grab().save(QString::fromLocal8Bit(argv[2]), "PNG")) {
        std::fprintf(stderr, "window_screenshot: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
