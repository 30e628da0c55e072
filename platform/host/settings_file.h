// Reading a whole settings file that the platform takes from outside: the host profile and the UI
// script. Not for the system's files, which go through the DOS and KERNEL32 stand-ins.
//
// Only a regular file is read, opened without waiting and no larger than a limit: a profile named
// /dev/zero, a FIFO, a folder or /proc/self/mem is a file that "cannot be read", not an endless,
// blocking or empty one.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

namespace platform::host {

struct SettingsText {
  std::optional<std::string> text;
  std::string error;  // "FILE: cannot be read", with the reason where there is one
  bool missing = false;  // there is no file of that name
};

SettingsText ReadSettingsFile(const std::filesystem::path& file, std::size_t limit);

}  // namespace platform::host
