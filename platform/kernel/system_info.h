// What the 16-bit KERNEL says about the machine: version, flags, folders, drives, the clock, the
// program's own file, and temporary file names. All of it follows from the host profile.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace platform::kernel {

// Low byte: Windows major version; next byte: minor version; high word: the DOS version.
std::uint32_t GetVersion();

enum WinFlags : std::uint32_t {
  WF_PMODE = 0x0001,
  WF_CPU486 = 0x0008,
  WF_ENHANCED = 0x0020,
  WF_80x87 = 0x0400,
  WF_WINNT = 0x4000,
};
std::uint32_t GetWinFlags();

// Copies the Windows directory with its NUL; returns its length, or the size needed when the buffer
// is too small (the buffer is then untouched).
std::uint16_t GetWindowsDirectory(std::span<char> buffer);

// 0 = A:. Returns 0 when the drive does not exist, else 2 removable, 3 fixed, 4 remote (CD-ROM
// drives answer 4, as they do under 16-bit Windows).
std::uint16_t GetDriveType(int drive);

// The program's own file as a DOS path; the length copied (cut to fit, always NUL-terminated); 0
// when the file cannot be found (see OwnHostFile) or is on no drive.
int GetModuleFileName(std::span<char> buffer);

// Milliseconds; from the profile's virtual clock when it has one.
std::uint32_t GetTickCount();
// Gives up the processor for about `milliseconds` of the host's clock; nothing on a virtual clock,
// whose time moves with each reading of GetTickCount instead.
void Sleep(std::uint32_t milliseconds);

// Makes "<dir>\~<prefix><hex>.TMP" in the temporary directory, or on the root of the given drive
// letter when it carries TF_FORCEDRIVE (0x80). With unique 0 the file is created, empty, under a name not yet taken; otherwise
// only the name is formed. Returns the number used, 0 on failure.
std::uint16_t GetTempFileName(char drive, std::string_view prefix, std::uint16_t unique, std::span<char> buffer);

// Makes a fresh folder in the temporary directory in one step: the prefix and random characters
// (an 8.3 name, such as QAR7K2QX), readable by its owner alone. Unlike a name from GetTempFileName,
// nobody can guess it or take it between naming and making. Returns the DOS path's length, 0 on failure.
std::uint16_t MakePrivateTempDirectory(std::string_view prefix, std::span<char> buffer);

// The temporary directory as a DOS path (no trailing backslash).
std::string TempDirectory();

}  // namespace platform::kernel
