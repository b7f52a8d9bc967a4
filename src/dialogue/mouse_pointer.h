// The main window's pointer values, which the commands set while they work.
#pragma once

namespace dialogue {

// The busy pointer doubles as the program's busy flag.
inline constexpr int kPointerDefault = 0;
inline constexpr int kPointerBusy = 11;
inline constexpr int kPointerHand = 99;

}  // namespace dialogue
