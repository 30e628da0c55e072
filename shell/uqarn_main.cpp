// uqarn: the update runtime, alone or with an update's payload appended to it. Its only option is
// --version; any other command line is ignored, and the host profile (docs/host-profile.md) says
// what machine it stands on.
#include <cstdio>
#include <cstring>

#include "platform/display/display_selector.h"
#include "res/program_resources.h"
#include "shell/runtime_driver.h"

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::puts("uqarn " UQARN_VERSION);
    return 0;
  }
  platform::display::InstallDisplayFromProfile();
  const int result = shell::RunUpdater(res::RegisterProgramResources());
  // A scripted display that saw a mismatch makes it 3, whatever the run gave.
  const int script = platform::display::ScriptExitStatus();
  return script != 0 ? script : result;
}
