// uqarn: the update runtime, alone or with an update's payload appended to it, or applying the
// update executable named on its command line. Its command line (runtime_command_line.h) and the
// host profile (docs/host-profile.md) say what machine it stands on and where it asks its
// questions; both are settled before anything is unpacked.
#include "platform/display/display_selector.h"
#include "platform/host/runtime_command_line.h"
#include "res/program_resources.h"
#include "shell/runtime_driver.h"

int main(int argc, char** argv) {
  platform::host::RuntimeOptions options;
  if (const auto status = platform::host::TakeRuntimeCommandLine(argc, argv, "uqarn " UQARN_VERSION, options)) return *status;
  if (const int status = platform::display::InstallDisplayFromProfile(); status != 0) return status;
  const auto instance = res::RegisterProgramResources();
  const int result = options.update.empty()
                         ? shell::RunUpdater(instance)
                         : shell::RunUpdaterOn(instance, {options.update, options.trustedKeys, options.noVerify});
  // A scripted display that saw a mismatch makes it 3, whatever the run gave.
  const int script = platform::display::ScriptExitStatus();
  return script != 0 ? script : result;
}
