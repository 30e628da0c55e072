// The 16-bit KERNEL file calls: _lopen, _lcreat, _lread, _lwrite, _hread, _hwrite, _llseek,
// _lclose and OpenFile, over one table of 16-bit handles.
//
// Handles are small positive numbers, so that a handle survives being cut to 16 bits and widened
// again with its sign, as callers that keep handles in 16-bit fields do. The KERNEL32 calls of the
// same names share this table and differ only in which names they see (platform/kernel32).
// Handles are plain integers, not a strong type: callers cut, widen and compare them bit by bit.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/dosfs/listing.h"
#include "platform/host/file_watch.h"

namespace platform::kernel {

using HFILE = std::int16_t;
inline constexpr HFILE HFILE_ERROR = -1;

// Access, share and action bits of _lopen and OpenFile.
enum OpenFlags : std::uint16_t {
  OF_READ = 0x0000,
  OF_WRITE = 0x0001,
  OF_READWRITE = 0x0002,
  OF_SHARE_COMPAT = 0x0000,
  OF_SHARE_EXCLUSIVE = 0x0010,
  OF_SHARE_DENY_WRITE = 0x0020,
  OF_SHARE_DENY_READ = 0x0030,
  OF_SHARE_DENY_NONE = 0x0040,
  OF_PARSE = 0x0100,
  OF_DELETE = 0x0200,
  OF_CREATE = 0x1000,
  OF_EXIST = 0x4000,
};

// Attribute of _lcreat.
enum CreateAttribute : int { kNormal = 0, kReadOnly = 1, kHidden = 2, kSystem = 4 };

HFILE _lopen(std::string_view path, int mode);
HFILE _lcreat(std::string_view path, int attribute);
HFILE _lclose(HFILE file);
// 0xFFFF (HFILE_ERROR as an unsigned count) on failure.
std::uint16_t _lread(HFILE file, void* buffer, std::uint16_t count);
// A count of 0 cuts the file at the current position.
std::uint16_t _lwrite(HFILE file, const void* buffer, std::uint16_t count);
std::int32_t _hread(HFILE file, void* buffer, std::int32_t count);
std::int32_t _hwrite(HFILE file, const void* buffer, std::int32_t count);
// origin 0 start, 1 current, 2 end; the new position or -1.
std::int32_t _llseek(HFILE file, std::int32_t offset, int origin);
// Lets a thread of its own make the writes to a file open for writing (platform/host/write_behind.h),
// for a caller that writes much and checks what _lclose returns: a write that fails on the way
// fails every later call and the close. False when that cannot be arranged.
bool StartWriteBehind(HFILE file);
// Lets `watcher` see every change made to an open, empty file from now on, whichever call makes it
// (platform/host/file_watch.h); false when the file is not open, not empty or watched already.
bool WatchFile(HFILE file, host::FileWatcher& watcher);
// The same for a file of any length whose reads the watcher follows.
bool WatchFileReads(HFILE file, host::FileWatcher& watcher);
// Ends the watch: true when the watcher saw every change, and every write it saw reached the file.
bool EndFileWatch(HFILE file);

struct OFSTRUCT {
  std::uint8_t cBytes = sizeof(OFSTRUCT);
  std::uint8_t fFixedDisk = 0;
  std::uint16_t nErrCode = 0;  // DOS error code of a failed call
  std::uint8_t reserved[4] = {};
  char szPathName[128] = {};   // the full path of the file
};

// OF_DELETE deletes (a read-only file is refused, as DOS refuses it), OF_EXIST opens and closes,
// OF_PARSE only fills the structure, OF_CREATE creates; otherwise the file is opened as _lopen does.
// Returns a handle, or for OF_DELETE / OF_EXIST / OF_PARSE a non-negative value on success; -1 on failure.
HFILE OpenFile(std::string_view path, OFSTRUCT* info, std::uint16_t style);

// Which names the 16-bit calls see: 8.3 names only on Windows 3.1; long names accepted elsewhere.
dosfs::NameView SixteenBitView();

}  // namespace platform::kernel
