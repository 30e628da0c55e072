// The runtime's command line, as the machine hands it over before the program runs.
//
// The options only say how this machine is seen: which host profile, which display. They are read
// before anything else happens, so that --help, --version and a mistyped option do nothing else at
// all: no profile is read, no display opened, nothing unpacked.
#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/host/host_profile.h"

namespace platform::host {

struct RuntimeOptions {
  bool help = false;
  bool version = false;
  std::optional<DisplaySetting> display;  // --display=..., --unattended; else the profile's
  std::filesystem::path profile;          // --profile FILE; empty: the usual search
  // A positional argument (a file given to the runtime) gets its field here and its branch in
  // ParseRuntimeCommandLine, where every positional is refused until then.
};

struct RuntimeCommandLine {
  std::optional<RuntimeOptions> options;
  std::string error;  // what is wrong, for "uqarn: ERROR" above the usage
};

// The arguments after the program's name. "--name=value" and "--name value" are the same; "--"
// ends the options. A relative script file of --display is taken from `currentFolder`.
RuntimeCommandLine ParseRuntimeCommandLine(std::span<const char* const> args, const std::filesystem::path& currentFolder);

// The help text, ending with a line end.
std::string RuntimeUsage();

// Reads the command line and acts on it: --help prints the usage and --version `versionLine`, each
// to standard output; a mistake is printed with the usage to standard error. Returns the status to
// exit with at once (0, or 2 for a mistake), or nothing when the run goes on; then the profile
// file named is the one read, and the display named replaces the profile's.
std::optional<int> TakeRuntimeCommandLine(int argc, char** argv, std::string_view versionLine);

}  // namespace platform::host
