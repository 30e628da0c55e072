// The one table of open files behind the 16-bit and the 32-bit file calls.
//
// Opening goes through here so that the share modes are kept between the program's own handles:
// a file opened with OF_SHARE_EXCLUSIVE or a deny mode refuses the opens that the mode denies.
// Internal to the platform: the system's code uses file_io.h and the KERNEL32 table.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/dosfs/listing.h"
#include "platform/kernel/file_io.h"

namespace platform::kernel {

struct OpenFileEntry {
  int fd = -1;
  std::filesystem::path host;
  std::string dosPath;  // as the caller named it
  bool canRead = false;
  bool canWrite = false;
  bool denyRead = false;
  bool denyWrite = false;
  dev_t device = 0;
  ino_t inode = 0;
};

// Opens a host file for any of the calls without ever waiting, and keeps it only when it is a
// regular file: DOS opens nothing else, and a FIFO's open would wait for its other end. -1 with
// errno set (EACCES for anything but a regular file). With `createMode` the file may be created.
int OpenHostFile(const std::filesystem::path& host, int flags, std::optional<mode_t> createMode = std::nullopt);

// Opens an existing file; mode as _lopen takes it. DOS error codes in `error` (2 not found,
// 3 path not found, 4 too many open files, 5 access denied, 32 sharing violation).
HFILE OpenHandle(std::string_view path, int mode, dosfs::NameView view, std::uint16_t* error = nullptr);
// Creates or truncates, opened for reading and writing.
HFILE CreateHandle(std::string_view path, int attribute, dosfs::NameView view, std::uint16_t* error = nullptr);
// Creates a file that must not exist in any form (O_EXCL, so a symbolic link is refused too), with
// access for its owner only; `taken` tells that the name was in use.
HFILE CreateNewHandle(std::string_view path, dosfs::NameView view, std::uint16_t* error, bool* taken);
// Takes a descriptor the platform opened for reading into the table (closing it on failure); `host`
// names the file in messages.
HFILE AdoptReadHandle(int fd, const std::filesystem::path& host, std::uint16_t* error = nullptr);
HFILE CloseHandle(HFILE file);
OpenFileEntry* FindHandle(HFILE file);

// DOS error code for an errno value.
std::uint16_t DosErrorOf(int error);

// Number of handles open now; tests use it to prove that nothing leaks.
int OpenHandleCount();

}  // namespace platform::kernel
