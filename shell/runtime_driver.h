// The runtime's whole life, from starting the two engines to the clean-up in its fixed order: the
// payload found through the trailer and unpacked (or, without one, the four pieces asked for), the
// language library as the gate, the splash picture and the readme, the update, the report.
#pragma once

#include "platform/module/module_registry.h"

namespace shell {

// The program's entry, as WinMain: only the program instance is used. Returns 0, or 1 when the run
// could not even begin because no staging directory could be made.
int RunUpdater(platform::module::ModuleHandle instance);

}  // namespace shell
