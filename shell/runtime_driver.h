// The runtime's whole life, from starting the two engines to the clean-up in its fixed order: the
// payload found through the trailer and unpacked (or, without one, the four pieces asked for), the
// language library as the gate, the splash picture and the readme, the update, the report.
#pragma once

#include "platform/module/module_registry.h"

namespace shell {

// The program's entry, as WinMain: only the program instance is used. Returns the program's exit
// status, for the scripts and services that run updates: 0 when the file was updated; 1 when it
// was not, whatever the reason (a failure, a cancel, a piece missing, a run that could not begin),
// after the messages the person sees. (WinMain's 0 in every case would tell such a caller that a
// failed update succeeded.)
int RunUpdater(platform::module::ModuleHandle instance);

}  // namespace shell
