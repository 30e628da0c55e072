// The DOS file services that 16-bit programs call through the C run-time library: find first and
// next, file attributes, file date and time on a handle, folders, rename, and buffered streams.
//
// Names show and take 8.3 names (and, off Windows 3.1, long names too), as file_io.h does.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "platform/dosfs/listing.h"

namespace platform::kernel {

enum DosAttribute : std::uint8_t {
  _A_NORMAL = 0x00,
  _A_RDONLY = 0x01,
  _A_HIDDEN = 0x02,
  _A_SYSTEM = 0x04,
  _A_SUBDIR = 0x10,
  _A_ARCH = 0x20,
};

struct DosSearch;  // the rest of a listing, kept between find first and find next

struct find_t {
  std::uint8_t attrib = 0;
  std::uint16_t wr_time = 0;  // DOS time: hours << 11 | minutes << 5 | seconds / 2
  std::uint16_t wr_date = 0;  // DOS date: (year - 1980) << 9 | month << 5 | day
  std::uint32_t size = 0;
  char name[13] = {};
  std::shared_ptr<DosSearch> search;  // where DOS keeps it in the reserved bytes
};

// 0 on success, else a DOS error code (2 file not found, 3 path not found, 18 no more files).
// Normal files are always found; hidden, system and directory entries only when the mask asks.
// With Detail::kNamesAndKinds (our own addition, for a walk that looks at names and folders
// alone) a file's size, date and time are 0 and its read-only attribute is not reported: on Linux
// each would cost a stat that DOS never needs to make. The search keeps its detail for find next.
std::uint16_t _dos_findfirst(std::string_view pattern, std::uint16_t attributes, find_t* found,
                             dosfs::Detail detail = dosfs::Detail::kFull);
std::uint16_t _dos_findnext(find_t* found);

std::uint16_t _dos_getfileattr(std::string_view path, std::uint16_t* attributes);
// Only read-only reaches the host (the write bits); hidden follows the name and system is not kept.
std::uint16_t _dos_setfileattr(std::string_view path, std::uint16_t attributes);

// mode: 0 read, 1 write, 2 read and write; the handle is one of file_io.h.
std::uint16_t _dos_open(std::string_view path, std::uint16_t mode, int* handle);
std::uint16_t _dos_close(int handle);
std::uint16_t _dos_getftime(int handle, std::uint16_t* date, std::uint16_t* time);
std::uint16_t _dos_setftime(int handle, std::uint16_t date, std::uint16_t time);

// DOS date and time of a host time in local time, and back.
void DosDateTimeOf(std::int64_t unixSeconds, std::uint16_t* date, std::uint16_t* time);
std::int64_t UnixTimeOfDos(std::uint16_t date, std::uint16_t time);

namespace crt {

// The C run-time library of the 16-bit program: 0 on success, -1 on failure.
int _mkdir(std::string_view path);
int _rmdir(std::string_view path);
// Fails when the new name exists, as DOS rename does.
int rename(std::string_view oldPath, std::string_view newPath);

// Buffered streams in text mode unless the mode holds 'b' (a '\n' is written as "\r\n").
// A stream reference is non-zero; 0 is failure.
std::uint32_t fopen(std::string_view path, std::string_view mode);
int fputs(std::string_view text, std::uint32_t stream);
int fclose(std::uint32_t stream);

}  // namespace crt

}  // namespace platform::kernel
