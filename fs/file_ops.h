// The file operations layer: every file operation of the runtime, each deciding at every call
// between the 32-bit path (KERNEL32 and the companion library, long names) and the 16-bit path
// (16-bit KERNEL, DOS and the run-time library, on paths first reduced by the short-name rule).
//
// Operations never report to the user: they return -1, 0 or false and the caller decides.
// Version information and the file dialogs are not here; they sit with the resource modules and
// the window system.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string_view>

#include "platform/kernel32/kernel32.h"

namespace fs {

// The 32-bit handle of the layer: a KERNEL32 handle, or a 16-bit handle widened with its sign.
// -1 in all 32 bits is failure. Where it travels in a 16-bit field, its low 16 bits are stored and
// widened with sign again on use.
using FileRef = std::int32_t;
inline constexpr FileRef kBadFileRef = -1;

inline std::int16_t LowHandle(FileRef file) { return static_cast<std::int16_t>(file & 0xFFFF); }
inline FileRef WidenHandle(std::int16_t handle) { return handle; }

using platform::kernel32::FILETIME;

// True when GetWinFlags has the NT flag, or GetVersion reports a major version of at least 3 and a
// minor version of at least 95. Made at every call; an operation takes the 32-bit path only when
// this holds and the 32-bit services were set up with the functions it needs.
bool Use32BitServices();

FileRef FileOpen(std::string_view path, int mode);
FileRef FileCreate(std::string_view path, int attribute);
std::int32_t FileClose(FileRef file);
std::int32_t FileSeek(FileRef file, std::int32_t offset, int origin);
std::int32_t FileRead(FileRef file, void* buffer, std::int32_t count);
std::int32_t FileWrite(FileRef file, const void* buffer, std::int32_t count);
std::uint16_t FileReadSmall(FileRef file, void* buffer, std::uint16_t count);
std::uint16_t FileWriteSmall(FileRef file, const void* buffer, std::uint16_t count);

// Non-zero on success. A copy overwrites an existing destination; a move is a copy, then the
// deletion of the source when the copy succeeded.
int FileCopy(std::string_view source, std::string_view destination);
int FileMove(std::string_view source, std::string_view destination);
int FileDelete(std::string_view path);
// 1 on success, 0 on failure. The 32-bit path needs the companion library.
int FileRename(std::string_view oldPath, std::string_view newPath);

int FileExists(std::string_view path);  // 1 when found and not a directory
int DirExists(std::string_view path);   // 1 when found and a directory
std::int32_t FileGetAttributes(std::string_view path);  // -1 on failure

// Every out parameter may be null. 32-bit path: non-zero on success. 16-bit path: always 0, even
// when the DOS date and time were filled.
int FileGetTimes(std::string_view path, FILETIME* creation, FILETIME* lastAccess, FILETIME* lastWrite,
                 std::uint16_t* dosDate, std::uint16_t* dosTime);
// 32-bit path: sets the three times (null: unchanged), non-zero on success. 16-bit path: sets the
// DOS date and time only when both are non-zero; always returns 0.
int FileSetTimes(std::string_view path, const FILETIME* creation, const FILETIME* lastAccess,
                 const FILETIME* lastWrite, std::uint16_t dosDate, std::uint16_t dosTime);

// The host file that the operations reach for an existing `path`: the path itself through the
// 32-bit services, its short form through the 16-bit ones. For what must be handed to the host
// itself (a print spooler reads the file on its own); nullopt when no existing file is reached.
std::optional<std::filesystem::path> HostFileOf(std::string_view path);
// True when both paths reach one existing file, by any spelling, alias, link or drive.
bool IsSameFile(std::string_view a, std::string_view b);

// The length of the short path; the buffer is written only when the path fits with its NUL.
std::uint32_t ShortPathName(std::string_view path, std::span<char> buffer);
std::uint32_t WindowsDirectory(std::span<char> buffer);

// Stream references are non-zero; 0 is failure.
std::uint32_t StreamOpen(std::string_view path, std::string_view mode);
void StreamPuts(std::string_view text, std::uint32_t stream);
void StreamClose(std::uint32_t stream);

// True when the file holds "PE" at the offset that its 32-bit word at offset 60 gives.
bool IsPeImage(std::string_view path);

}  // namespace fs
