// Ctrl+C in a batch: the first SIGINT lets the files being converted finish and starts no more;
// a second ends the process at once. Either way no file is torn: a file's save replaces it in one
// rename, so an abrupt end leaves it converted or as it was.
#pragma once

namespace cli {

// Installs the handler. It writes its notices to standard error.
void StopOnInterrupt();

// True once a SIGINT has come.
bool Interrupted();

inline constexpr int kInterruptedExit = 130;  // 128 + SIGINT, as shells report it

}  // namespace cli
