// How the process's allocator treats large buffers (a part's bytes, the pieces of a new part, a
// sheet's table of cells). Called once when a program starts, before it starts threads.
#pragma once

namespace host {

// Buffers of a MiB or more come from the system and go back to it when freed. glibc otherwise
// raises that bound as such buffers are freed and keeps the next ones in memory it has written
// before, where a buffer counts whole from the start even where it is never written: which of
// the two happened decided a large save's peak memory (124 or 146 MiB for the same workbook).
// Smaller buffers freed stay with the process up to 2 MiB a heap, for the next workbook. Buffers
// of 4 MiB or more ask for 2 MiB pages (the programs' operator new).
void ReturnLargeBuffersToTheSystem();

}  // namespace host
