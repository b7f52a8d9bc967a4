// Which Samples folder a user works on. Converting a sample changes it in place, so the samples must
// be the user's to write: the folder beside the program when the user may write the program folder
// (a per-user install, the build), otherwise the user's own copies in $XDG_DATA_HOME/Quorvane/Samples (by default
// ~/.local/share/Quorvane/Samples), made once from the installed ones (a system-wide install, where
// the program folder belongs to root).
#pragma once

#include <string>

namespace samples {

inline constexpr char kUserCopiesProductFolder[] = "Quorvane";

// Whether the user may create and replace files in the folder, which must exist. Permission bits
// count for a privileged user too: a folder nobody may write is not root's to write either.
bool IsUsersToWrite(const std::string& folder);

// $XDG_DATA_HOME/Quorvane/Samples; $HOME/.local/share/Quorvane/Samples when XDG_DATA_HOME is unset or
// relative (the XDG rule), the home folder coming from the user database when HOME is unset too.
std::string UserCopiesFolder();

// SamplesFolder(programFolder) when the program folder is the user's to write, otherwise
// UserCopiesFolder(). Changes nothing.
std::string WorkingSamplesFolder(const std::string& programFolder);

// WorkingSamplesFolder(programFolder), after making the user's copies there when it is the user's
// copies folder and that does not exist yet (see MakeUserCopiesOnce).
std::string PreparedSamplesFolder(const std::string& programFolder);

// Copies every file of `installed` (hidden ones too, not sub-folders) into `copies`, each writable
// by its owner, unless `copies` exists already: whatever is there is the user's, converted or not,
// and is never replaced, and samples the user deleted stay deleted. The copies are made in a hidden
// folder beside `copies` and renamed to it when complete, so an interrupted copy leaves no half-made
// set. Nothing is made when `installed` holds no files. Throws host::Failure naming the folder and
// the reason when the copies cannot be made; nothing is left behind then.
void MakeUserCopiesOnce(const std::string& installed, const std::string& copies);

}  // namespace samples
