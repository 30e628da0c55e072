// The staging directory goes however the run ends: when the program is interrupted or terminated
// by a signal (SIGINT, SIGTERM, SIGHUP, SIGQUIT), and when it ends through exit() rather than by
// returning from the driver (FatalAppExit after an assertion box). Only SIGKILL can leave it.
#pragma once

namespace shell {

// Remembers the staging directory's host folder and arms the removal; call after CreateStagingDir.
void GuardStagingDir();
// Disarms it; call after RemoveStagingDir.
void UnguardStagingDir();

// Removes a host folder tree with plain system calls only (safe in a signal handler), never
// following a symbolic link out of it. True when the folder itself went.
bool RemoveHostTreeRaw(const char* hostFolder);

}  // namespace shell
