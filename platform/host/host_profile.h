// The simulated machine: which Windows it is, its drives, its folders, its clock and its display.
//
// The platform reads the profile once, as an operating system reads its own settings; the system's
// code never sees it. Its text format is documented in docs/host-profile.md. This file only holds and
// parses the profile; the services that act on it live in the other platform folders.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace platform::host {

enum class SystemKind { kWin31, kWin95, kWinNt };

// Values as GetDriveType reports them on the 32-bit side; the 16-bit side folds kCdrom into kRemote.
enum class DriveType : std::uint16_t { kRemovable = 2, kFixed = 3, kRemote = 4, kCdrom = 5 };

struct Drive {
  std::filesystem::path hostRoot;  // absolute, lexically normal, no trailing slash except "/"
  DriveType type = DriveType::kFixed;
};

// kUnattended: nobody answers; every question takes the answer docs/host-profile.md lists, and each
// choice is written to standard error. Only ever in force when asked for.
enum class DisplayKind { kAuto, kFltk, kTty, kUnattended, kScript };

struct DisplaySetting {
  DisplayKind kind = DisplayKind::kAuto;
  std::filesystem::path script;  // for DisplayKind::kScript
};

// A display value as the profile and the command line write it: auto, fltk, tty, unattended or
// script:FILE, the words in any case; a relative FILE is taken from `baseDir`. Nothing for any
// other text.
std::optional<DisplaySetting> ParseDisplaySetting(std::string_view value, const std::filesystem::path& baseDir);

struct VirtualClock {
  std::uint32_t start = 0;  // the first GetTickCount value
  std::uint32_t step = 1;   // added after every GetTickCount call, so that waits end in tests
};

struct HostProfile {
  SystemKind system = SystemKind::kWinNt;
  std::array<std::optional<Drive>, 26> drives;  // index 0 is A:
  std::string windowsDirectory = "C:\\WINDOWS";  // ANSI DOS path
  std::optional<std::string> tempDirectory;      // ANSI DOS path; unset: TMPDIR or /tmp seen through the drives
  std::string programFilesDir = "C:\\Program Files";
  DisplayKind display = DisplayKind::kAuto;
  std::filesystem::path displayScript;  // for DisplayKind::kScript
  std::optional<VirtualClock> clock;    // unset: the host's monotonic clock

  std::optional<Drive>& DriveOf(char letter);
  const std::optional<Drive>& DriveOf(char letter) const;
};

// The built-in machine: Windows NT, C: is the host root, fixed.
HostProfile DefaultProfile();

// Reads a profile file. Keys that a file leaves out keep their defaults; afterwards the rule for the
// host root is applied (ApplyRootDrive). On failure the message names the file, the line and the problem.
struct ProfileResult {
  std::optional<HostProfile> profile;
  std::string error;
};
// Only a regular file of at most kMaxProfileBytes is read; anything else "cannot be read".
inline constexpr std::size_t kMaxProfileBytes = 1 << 20;
ProfileResult ParseProfileFile(const std::filesystem::path& file);
ProfileResult ParseProfileText(std::string_view text, std::string_view fileName);

// When C: is not the host root, Z: maps the host root as a network drive (so disk searches skip it),
// unless the profile maps Z: itself: the program's own file and any file the user picks stay reachable.
void ApplyRootDrive(HostProfile& profile);

// The profile in force. The first call loads it: the file named by UseProfileFile, else by
// UQARN_HOST, else ~/.config/uqarn/host.ini, else the defaults. A bad profile prints its message and ends the program
// with status 2.
const HostProfile& CurrentProfile();

// The profile file that the next load reads, in place of UQARN_HOST and the user's own (the
// runtime's --profile).
void UseProfileFile(std::filesystem::path file);

// Tests and tools install a profile of their own; it stays in force until replaced.
void SetCurrentProfile(HostProfile profile);
// The next CurrentProfile() loads the profile again.
void ForgetProfile();

}  // namespace platform::host
