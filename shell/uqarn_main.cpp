// uqarn: the update runtime, alone or with an update's payload appended to it. Its command line
// (runtime_command_line.h) and the host profile (docs/host-profile.md) say what machine it stands
// on and where it asks its questions; both are settled before anything is unpacked.
#include "platform/display/display_selector.h"
#include "platform/host/runtime_command_line.h"
#include "res/program_resources.h"
#include "shell/runtime_driver.h"

int main(int argc, char** argv) {
  if (const auto status = platform::host::TakeRuntimeCommandLine(argc, argv, "uqarn " UQARN_VERSION)) return *status;
  if (const int status = platform::display::InstallDisplayFromProfile(); status != 0) return status;
  const int result = shell::RunUpdater(res::RegisterProgramResources());
  // A scripted display that saw a mismatch makes it 3, whatever the run gave.
  const int script = platform::display::ScriptExitStatus();
  return script != 0 ? script : result;
}
