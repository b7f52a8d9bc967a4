// The program's dealings with the spreadsheet host as a whole: the presence check at start-up, the
// check for an instance that is already running, opening one workbook in a new instance of its
// own, and the prompt with which the user highlights a block of cells.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "dialogue/prompts.h"
#include "host/contract/host.h"

namespace convert {

inline constexpr char kBlockPromptText[] = "Highlight a block of cells with mouse";

// Creates and releases one instance. When that fails, tells the user and answers false: the
// program must end at once.
bool PresenceCheck(host::HostClass& hostClass, dialogue::Prompts& prompts);

// Whether an instance of the host is running; false on any failure.
bool IsHostRunning(host::HostClass& hostClass);

// Asks whether to go on when an instance is running. True when the run must be abandoned.
bool HostRunningCheck(host::HostClass& hostClass, dialogue::Prompts& prompts);

// A new hidden instance with the workbook at path open in it. When opening fails, the new instance
// is quit before the failure goes on, so that no hidden instance is left behind.
std::shared_ptr<host::Application> OpenInNewInstance(host::HostClass& hostClass, const std::string& path);

// The block the user highlights; none when cancelled or when the prompt fails.
std::optional<host::Range> BlockPrompt(host::Application& app);

}  // namespace convert
