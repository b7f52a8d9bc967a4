/*
 * Counts SIGINTs in an atomic that the handler raises and Interrupted reads. The first signal only
 * prints a notice, so a batch polling Interrupted can stop starting files. The second prints
 * another notice and exits with kInterruptedExit.
 */
#include "cli/interruption.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>

namespace cli {

namespace {

std::atomic<int> g_interrupts{0};

void Write(const char* text, size_t size) {
    // Nothing can be done in a signal handler when standard error is gone.
    [[maybe_unused]] ssize_t written = write(STDERR_FILENO, text, size);
}

void OnInterrupt(int) {
    if (g_interrupts.fetch_add(1) == 0) {
        static const char kStopping[] =
            "\nquorvane-convert: stopping when the files being converted are done (Ctrl+C again to stop at once)\n";
        Write(kStopping, sizeof kStopping - 1);
        return;
    }
    static const char kStopped[] =
        "\nquorvane-convert: stopped at once; each file being converted was either saved whole or left as it was\n";
    Write(kStopped, sizeof kStopped - 1);
    // _exit skips atexit handlers and stdio flushing, which are not safe inside a signal handler.
    _exit(kInterruptedExit);
}

}  // namespace

void StopOnInterrupt() {
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
}

bool Interrupted() {
    return g_interrupts.load() > 0;
}

}  // namespace cli
