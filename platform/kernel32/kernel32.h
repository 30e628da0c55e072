// The 23 KERNEL32 functions that the system reaches on Windows 95 and NT, over the host with long
// names, and the table through which it reaches them.
//
// The file calls share the 16-bit handle table (platform/kernel), so a handle from KERNEL32's _lopen
// also fits a 16-bit field. Only what the system calls is here; this is no general Win32.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <string_view>

#include "platform/kernel/file_io.h"

namespace platform::kernel32 {

using BOOL = std::int32_t;
using DWORD = std::uint32_t;
using HANDLE = std::uint32_t;
using kernel::HFILE;
inline constexpr HANDLE INVALID_HANDLE_VALUE = 0xFFFFFFFF;

enum FileAttribute : DWORD {
  FILE_ATTRIBUTE_READONLY = 0x01,
  FILE_ATTRIBUTE_HIDDEN = 0x02,
  FILE_ATTRIBUTE_SYSTEM = 0x04,
  FILE_ATTRIBUTE_DIRECTORY = 0x10,
  FILE_ATTRIBUTE_ARCHIVE = 0x20,
  FILE_ATTRIBUTE_NORMAL = 0x80,
};
inline constexpr DWORD INVALID_FILE_ATTRIBUTES = 0xFFFFFFFF;

enum LastError : DWORD {
  ERROR_SUCCESS = 0,
  ERROR_FILE_NOT_FOUND = 2,
  ERROR_PATH_NOT_FOUND = 3,
  ERROR_ACCESS_DENIED = 5,
  ERROR_INVALID_HANDLE = 6,
  ERROR_NO_MORE_FILES = 18,
  ERROR_SHARING_VIOLATION = 32,
  ERROR_FILE_EXISTS = 80,
  ERROR_INVALID_PARAMETER = 87,
  ERROR_INSUFFICIENT_BUFFER = 122,
};

// 100-nanosecond intervals since 1601-01-01 UTC.
struct FILETIME {
  DWORD dwLowDateTime = 0;
  DWORD dwHighDateTime = 0;
};

struct SYSTEMTIME {
  std::uint16_t wYear = 0, wMonth = 0, wDayOfWeek = 0, wDay = 0;
  std::uint16_t wHour = 0, wMinute = 0, wSecond = 0, wMilliseconds = 0;
};

struct WIN32_FIND_DATAA {
  DWORD dwFileAttributes = 0;
  FILETIME ftCreationTime, ftLastAccessTime, ftLastWriteTime;
  DWORD nFileSizeHigh = 0, nFileSizeLow = 0;
  DWORD dwReserved0 = 0, dwReserved1 = 0;
  char cFileName[260] = {};
  char cAlternateFileName[14] = {};  // the 8.3 name when it differs from cFileName, else empty
};

struct OSVERSIONINFOA {
  DWORD dwOSVersionInfoSize = sizeof(OSVERSIONINFOA);
  DWORD dwMajorVersion = 0, dwMinorVersion = 0, dwBuildNumber = 0, dwPlatformId = 0;
  char szCSDVersion[128] = {};
};

BOOL DeleteFileA(std::string_view path);
HANDLE FindFirstFileA(std::string_view pattern, WIN32_FIND_DATAA* data);

enum FINDEX_INFO_LEVELS : int {
  FindExInfoStandard = 0,  // what FindFirstFileA reports
  FindExInfoBasic = 1,     // no short names; see FindFirstFileExA
};
// FindFirstFileA at a chosen level; FindNextFileA goes on at the level of the search. The basic
// level leaves out the short name, as on Windows, and here also what Linux keeps only in each
// file's own record, not in the folder's: for a file, size and times are 0 and the read-only
// attribute is not reported (folders are reported in full). Windows finds those in the folder
// itself; here each would cost a stat, which a walk that looks at names and folders alone need not
// pay. Reached with the 23 functions, after them, by those that can make use of it.
HANDLE FindFirstFileExA(std::string_view pattern, FINDEX_INFO_LEVELS level, WIN32_FIND_DATAA* data);
BOOL FindNextFileA(HANDLE search, WIN32_FIND_DATAA* data);
BOOL FindClose(HANDLE search);
DWORD GetLastError();
// Copies bytes, attributes and the modification time; refuses an existing destination when asked.
BOOL CopyFileA(std::string_view from, std::string_view to, BOOL failIfExists);
std::uint32_t GetWindowsDirectoryA(char* buffer, std::uint32_t size);
HFILE _lcreat(std::string_view path, int attribute);
HFILE _lopen(std::string_view path, int mode);
HFILE _lclose(HFILE file);
std::int32_t _llseek(HFILE file, std::int32_t offset, int origin);
std::int32_t _hread(HFILE file, void* buffer, std::int32_t count);
std::int32_t _hwrite(HFILE file, const void* buffer, std::int32_t count);
std::uint32_t _lread(HFILE file, void* buffer, std::uint32_t count);
std::uint32_t _lwrite(HFILE file, const void* buffer, std::uint32_t count);
BOOL SetFileAttributesA(std::string_view path, DWORD attributes);
DWORD GetFileAttributesA(std::string_view path);
// The handle is one from _lopen or _lcreat. Linux keeps no settable creation time: it is ignored.
// A null time or one of {0, 0} leaves that time unchanged.
BOOL SetFileTime(HFILE file, const FILETIME* creation, const FILETIME* lastAccess, const FILETIME* lastWrite);
BOOL GetFileTime(HFILE file, FILETIME* creation, FILETIME* lastAccess, FILETIME* lastWrite);
BOOL FileTimeToLocalFileTime(const FILETIME* utc, FILETIME* local);
BOOL FileTimeToSystemTime(const FILETIME* time, SYSTEMTIME* system);
DWORD GetShortPathNameA(std::string_view longPath, char* buffer, DWORD size);
BOOL GetVersionExA(OSVERSIONINFOA* info);

// The address of a function by its name, as GetProcAddress32W gives it; nullptr when the module has
// none of that name, or when a test has hidden it.
void* GetProcAddress32(std::string_view name);

// True on Windows 95 and NT, where the thunk services and KERNEL32 exist at all.
bool ThunkServicesExist();

// Tests hide functions to see what the system does with a partial table.
void SetHiddenFunctions(std::set<std::string> names);

// FILETIME of host seconds and nanoseconds since 1970, and back.
FILETIME FileTimeOfUnix(std::int64_t seconds, std::int64_t nanoseconds);
void UnixOfFileTime(const FILETIME& time, std::int64_t* seconds, std::int64_t* nanoseconds);

}  // namespace platform::kernel32
