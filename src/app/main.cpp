// Quorvane: the program is its main window.
#include <QApplication>

#include "app/form1.h"

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    app::Form1 form;
    if (!form.Form_Load()) {
        return 0;
    }
    form.show();
    return application.exec();
}
