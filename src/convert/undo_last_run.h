// "Undo Last Run" in the window: asks for confirmation naming the last run (its conversion, its
// files, its time), then restores what can be restored and shows what could not. Every box goes
// through the prompts interface.
#pragma once

#include <string>

#include "dialogue/prompts.h"

namespace convert {

inline constexpr char kNoRunToUndo[] = "There is no run to undo.";

// root: the history's runs folder.
void UndoLastRun(dialogue::Prompts& prompts, const std::string& root);

}  // namespace convert
