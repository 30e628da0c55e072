// What a run makes goes however the run ends: the staging directory, and the files the update
// makes beside the user's (staged copies, a ".old" copy not yet needed), when the program is
// interrupted or terminated by a signal (SIGINT, SIGTERM, SIGHUP, SIGQUIT), and when it ends
// through exit() rather than by returning from the driver (FatalAppExit after an assertion box).
// Only SIGKILL can leave them; the update recognises its staged copies later (finish_update.h).
// The signal-safe removal itself is the platform's (platform/host/exit_cleanup.h); this turns the
// run's DOS paths into the host paths it keeps.
#pragma once

#include <string_view>

#include "platform/host/exit_cleanup.h"

namespace shell {

// Remembers the staging directory's host folder and arms the removal; call after CreateStagingDir.
void GuardStagingDir();
// Disarms it; call after RemoveStagingDir.
void UnguardStagingDir();

// Registers a file that this run has just made (a DOS path), to be deleted on a signal or at exit
// unless it is unguarded first. The slot for UnguardFile, or -1 when none is free or the path
// cannot be resolved (the file is then not guarded). Make the file and guard it inside one
// SignalsHeld, so that no signal falls between the two.
int GuardFile(std::string_view dosPath);
// Forgets a guarded file (it has been deleted, or given a name that must stay). -1 is ignored.
void UnguardFile(int slot);

using platform::host::RemoveHostTreeRaw;
using platform::host::SignalsHeld;

}  // namespace shell
