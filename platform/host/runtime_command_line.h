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
#include <vector>

#include "platform/host/host_profile.h"

namespace platform::host {

struct RuntimeOptions {
  bool help = false;
  bool version = false;
  std::optional<DisplaySetting> display;  // --display=..., --unattended; else the profile's
  std::filesystem::path profile;          // --profile FILE; empty: the usual search
  std::filesystem::path update;           // UPDATE: an update executable to apply; empty: the own file
  std::vector<std::filesystem::path> trustedKeys;  // --trusted-key FILE, in place of the folders
  bool noVerify = false;                  // --no-verify
};

struct RuntimeCommandLine {
  std::optional<RuntimeOptions> options;
  std::string error;  // what is wrong, for "uqarn: ERROR" above the usage
};

// The arguments after the program's name. "--name=value" and "--name value" are the same; "--"
// ends the options. A relative script file of --display, profile, key or update is taken from
// `currentFolder`. One positional argument is the update to apply; --trusted-key and --no-verify
// only go with one.
RuntimeCommandLine ParseRuntimeCommandLine(std::span<const char* const> args, const std::filesystem::path& currentFolder);

// The help text, ending with a line end.
std::string RuntimeUsage();

// Reads the command line and acts on it: --help prints the usage and --version `versionLine`, each
// to standard output; a mistake is printed with the usage to standard error. Returns the status to
// exit with at once (0, or 2 for a mistake), or nothing when the run goes on; then the profile
// file named is the one read, the display named replaces the profile's, and `options` holds the
// rest (the update named and how to check it).
std::optional<int> TakeRuntimeCommandLine(int argc, char** argv, std::string_view versionLine, RuntimeOptions& options);

}  // namespace platform::host
