// The signal-safe clean-up: one host folder and a few host files that a run has made are removed
// when the program is interrupted or terminated by a signal (SIGINT, SIGTERM, SIGHUP, SIGQUIT), and
// when it ends through exit(). Only SIGKILL can leave them. Once armed, SIGPIPE is ignored: a write
// to a pipe nobody reads fails instead of ending the program.
//
// Everything a handler touches is written before it is armed, and the removal uses plain system
// calls only. What the folder and the files are (the staging directory, staged copies) is the
// shell's business (shell/paths/staging_guard.h); this knows host paths only.
#pragma once

#include <filesystem>

namespace platform::host {

// Arms the removal of one host folder tree (a second call replaces the first). False when the path
// is too long to be kept.
bool GuardHostFolder(const std::filesystem::path& hostFolder);
void UnguardHostFolder();

// Registers a host file to be deleted on a signal or at exit unless it is unguarded first. The slot
// for UnguardHostFile, or -1 when none is free or the path is too long. Make the file and guard it
// inside one SignalsHeld, so that no signal falls between the two.
int GuardHostFile(const std::filesystem::path& hostPath);
// Forgets a guarded file. -1 is ignored.
void UnguardHostFile(int slot);

// While one lives, SIGINT, SIGTERM, SIGHUP and SIGQUIT wait: a step that makes, renames or
// deletes a guarded file is done together with the change to the registry. Nests.
class SignalsHeld {
 public:
  SignalsHeld();
  ~SignalsHeld();
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;
};

// A routine that gives back what the program holds of the machine (the terminal's modes and
// screen), run by the handlers after the removal and before the program ends: it must use plain
// system calls only. Installs the handlers; nullptr forgets it.
void SetSignalRestorer(void (*restore)());

// Removes a host folder tree with plain system calls only (safe in a signal handler), never
// following a symbolic link out of it. True when the folder itself went.
bool RemoveHostTreeRaw(const char* hostFolder);

}  // namespace platform::host
