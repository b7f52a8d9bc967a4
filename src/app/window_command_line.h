// The window program's own command line: --help and --version are answered on standard output
// before any window or display is needed (help2man makes the manual page from them). Every other
// argument is left to Qt.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace app {

// What to print before ending with status 0 when the arguments (the program's name first) hold
// --help or --version, the first of them deciding; none otherwise.
std::optional<std::string> CommandLineAnswer(const std::vector<std::string>& arguments);

}  // namespace app
