#include "app/window_command_line.h"

#ifndef QUORVANE_VERSION
#define QUORVANE_VERSION "0"
#endif

namespace app {

namespace {

constexpr char kHelp[] = R"(Usage: quorvane [OPTION]
Open the Quorvane window, which converts the measurement units of every cell that shows a number
in workbooks (.xlsx, .xlsm, .xlsb, .xls, .ods), saving each workbook in place and in its own format.

Collect workbooks in the list ("Add Excel Files", "Add All Excel Files In Folder", or drop files
and folders on it), pick a conversion such as "Inch To Centimeter" (quorvane-convert --list shows
them all) and a scope (the entire workbook, the active sheet, or a block of cells highlighted when
asked), and press "Start Converting". A workbook is either fully converted and saved, or left
exactly as it was; a workbook that cannot be converted is named in a message with the reason.

      --help     display this help and exit
      --version  output version information and exit

Qt's own options, such as -platform NAME or -display DISPLAY, are accepted too.
)";

}  // namespace

std::optional<std::string> CommandLineAnswer(const std::vector<std::string>& arguments) {
    for (size_t i = 1; i < arguments.size(); ++i) {
        if (arguments[i] == "--help") {
            return kHelp;
        }
        if (arguments[i] == "--version") {
            return std::string("quorvane (Quorvane) ") + QUORVANE_VERSION + "\n";
        }
    }
    return std::nullopt;
}

}  // namespace app
