// uqarn: the update runtime, alone or with an update's payload appended to it. It takes no
// command line; the host profile (docs/host-profile.md) says what machine it stands on.
#include "platform/display/display_selector.h"
#include "res/program_resources.h"
#include "shell/runtime_driver.h"

int main() {
  platform::display::InstallDisplayFromProfile();
  const int result = shell::RunUpdater(res::RegisterProgramResources());
  // A scripted display that saw a mismatch makes it 3, whatever the run gave.
  const int script = platform::display::ScriptExitStatus();
  return script != 0 ? script : result;
}
