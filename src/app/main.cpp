// Quorvane: the program is its main window.
#include <QApplication>
#include <cstdio>

#include "app/form1.h"
#include "app/window_command_line.h"
#include "host/files/large_buffers.h"

int main(int argc, char* argv[]) {
    host::ReturnLargeBuffersToTheSystem();
    if (std::optional<std::string> answer = app::CommandLineAnswer({argv, argv + argc})) {
        std::fputs(answer->c_str(), stdout);
        return 0;
    }
    QApplication application(argc, argv);
    app::Form1 form;
    if (!form.Form_Load()) {
        return 0;
    }
    form.show();
    return application.exec();
}
