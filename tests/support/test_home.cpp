// Linked into every test program: before any test runs, the home and XDG folders are the
// build's own (QUORVANE_TEST_HOME), whoever starts the program, ctest or a developer by hand, so no
// test reads or writes the user's. (ctest's ENVIRONMENT property cannot carry them: test discovery
// splits its list apart.)
#include <cstdlib>

namespace {

const bool kTestHomeSet = [] {
    setenv("HOME", QUORVANE_TEST_HOME, 1);
    setenv("XDG_CONFIG_HOME", QUORVANE_TEST_HOME "/.config", 1);
    setenv("XDG_DATA_HOME", QUORVANE_TEST_HOME "/.local/share", 1);
    // State and cache too: a developer's own XDG_STATE_HOME would otherwise take the run history
    // of every converter a test starts.
    setenv("XDG_STATE_HOME", QUORVANE_TEST_HOME "/.local/state", 1);
    setenv("XDG_CACHE_HOME", QUORVANE_TEST_HOME "/.cache", 1);
    // Without a display, unless a developer asks for one.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    return true;
}();

}  // namespace
