// Why the update in progress failed, in words for whoever started it: the path and the system's
// own reason, such as "C:\APP\EDIT.EXE: Permission denied".
//
// The person is told only what the language library can say ("The update was unsuccessful."); the
// reason goes to standard error and into the update log, where the person running the update from
// a terminal or a script, or the one reading the log later, finds it. The first reason noted in a
// run stands: the failures after it are its consequences.
#pragma once

#include <string>
#include <string_view>

namespace update {

// Notes the reason, unless one is noted already.
void NoteUpdateFailure(std::string reason);
// "PATH: WHAT: the system's reason", the reason taken from the host call that has just failed; with
// an empty WHAT, "PATH: the system's reason".
void NoteUpdateFailure(std::string_view path, std::string_view what);

// The reason noted, which is then forgotten; empty when none was.
std::string TakeUpdateFailure();

}  // namespace update
