// Linked into every test program: before any test runs, the home, config and data folders are the
// build's own (QUORVANE_TEST_HOME), whoever starts the program, ctest or a developer by hand, so no
// test reads or writes the user's. (ctest's ENVIRONMENT property cannot carry them: test discovery
// splits its list apart.)
#include <cstdlib>

namespace {

const bool kTestHomeSet = [] {
    setenv("HOME", QUORVANE_TEST_HOME, 1);
    setenv("XDG_CONFIG_HOME", QUORVANE_TEST_HOME "/.config", 1);
    setenv("XDG_DATA_HOME", QUORVANE_TEST_HOME "/.local/share", 1);
    // Without a display, unless a developer asks for one.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    return true;
}();

}  // namespace
