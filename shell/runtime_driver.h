// The runtime's whole life, from starting the two engines to the clean-up in its fixed order: the
// payload found through the trailer and unpacked (or, without one, the four pieces asked for), the
// language library as the gate, the splash picture and the readme, the update, the report.
#pragma once

#include <filesystem>
#include <vector>

#include "platform/module/module_registry.h"

namespace shell {

// The program's entry, as WinMain: only the program instance is used. Returns the program's exit
// status, for the scripts and services that run updates: 0 when the file was updated; 1 when it
// was not, whatever the reason (a failure, a cancel, a piece missing, a run that could not begin),
// after the messages the person sees. (WinMain's 0 in every case would tell such a caller that a
// failed update succeeded.)
int RunUpdater(platform::module::ModuleHandle instance);

// An update executable that the installed runtime applies without running it.
struct NamedUpdate {
  std::filesystem::path file;                      // a host path
  std::vector<std::filesystem::path> trustedKeys;  // in place of the folders of trusted keys, when any
  bool noVerify = false;                           // apply it whatever its signature says
};

// The same run on the payload of `update`, read through its trailer exactly as an update executable
// reads its own, from a private copy made once (so the bytes whose signature was checked are the
// bytes unpacked). When a key is trusted, an update whose signature does not hold for one is
// refused before anything is unpacked. The companion library comes from the installation, never
// from the payload. Returns 1, after saying why, when the update is refused, cannot be read or
// carries no payload; otherwise as RunUpdater.
int RunUpdaterOn(platform::module::ModuleHandle instance, const NamedUpdate& update);

}  // namespace shell
