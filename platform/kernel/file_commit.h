// Putting a file in place so that no moment leaves it missing: committing an open file's data to
// the disk, making a new file that no one else can have made or read, giving a file a second name,
// replacing a name in one step (and only if it still names the file the caller means), telling
// whether two paths name one file, and one lock a folder's updates share.
//
// None of these is a Windows 3.1 call. DOS 3.3 has the commit (function 68h, which run-time
// libraries offer as _dos_commit) and DOS 3.0 the creation of a new file (function 5Bh, fails
// when the name exists); later Windows has hard links (CreateHardLink), replacing renames
// (MoveFileEx with MOVEFILE_REPLACE_EXISTING) and file identities (volume and file index). The
// update procedure uses them to put a rebuilt file in place without risking the user's file. Names
// are those of the 16-bit services (8.3 names, and long names too off Windows 3.1): a caller on
// the 16-bit path hands in its short paths.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "platform/kernel/file_io.h"

namespace platform::kernel {

// Writes everything written through the handle (one of file_io.h) to the disk. 0 on success, else
// a DOS error code (6 for a handle that is not open).
std::uint16_t _dos_commit(int handle);

// Creates the file `path`, open for reading and writing, only when the name is free: a name that
// exists in any form (a file, a folder, a symbolic link, even one that leads nowhere) is refused,
// so the file is this caller's own. Only its owner may read or write it (0600) until the caller
// gives it its final mode (CopyHostPermissions). HFILE_ERROR on failure; `taken` tells a name in
// use.
HFILE CreateNewFile(std::string_view path, bool* taken = nullptr);

// Gives the existing file `existingPath` the second name `newPath` in the same folder tree of one
// drive; a name that exists already is refused. True on success.
bool CreateHardLink(std::string_view newPath, std::string_view existingPath);

inline constexpr std::uint32_t MOVEFILE_REPLACE_EXISTING = 0x1;

// Renames a file. With MOVEFILE_REPLACE_EXISTING an existing file of the new name is replaced in the
// same step, so that the name always holds one of the two files; a folder or a read-only file is
// never replaced. Without it an existing new name is refused, even one that appears a moment
// before the rename.
bool MoveFileEx(std::string_view existingPath, std::string_view newPath, std::uint32_t flags);

// A file's identity on its volume (a file's volume serial number and index under Windows): two
// paths with one identity name one file. Links are followed.
struct FileIdentity {
  std::uint64_t volume = 0;
  std::uint64_t index = 0;
  bool operator==(const FileIdentity&) const = default;
};
std::optional<FileIdentity> GetFileIdentity(std::string_view path);

// Renames `existingPath` over `newPath` in one step, as MoveFileEx replaces (a read-only file too),
// but only while `newPath` names the file `expected`: the names are exchanged, and if the file that
// left `newPath` is another (put there by someone else since the caller looked), it is put back and
// the call fails. Where the file system cannot exchange names, the identity is checked just before
// a replacing rename. True when the new file stands at `newPath` and the replaced one is gone.
bool ReplaceFileIfSame(std::string_view existingPath, std::string_view newPath, const FileIdentity& expected);

// Deletes the name `path` while it names the file `expected`, read-only or not: for a caller
// taking back a file it made itself. True when the name went.
bool DeleteFileIfSame(std::string_view path, const FileIdentity& expected);

// True when both paths name the same existing file (through any name, link or alias).
bool IsSameFile(std::string_view a, std::string_view b);

// True when nothing has the name `path`, or a plain file (not a symbolic link, folder or device).
bool IsPlainFileOrFree(std::string_view path);

// This process's lock on a folder, shared by every program that asks for it, held until
// UnlockFolder or the end of the process (a kill included).
struct FolderLock {
  enum class State { kHeld, kBusy, kUnavailable } state = State::kUnavailable;
  int handle = -1;  // for UnlockFolder, when held; 0 when this process held it already
};
// Takes the lock without waiting: kBusy when another process holds it, kUnavailable when the
// folder cannot be locked (it cannot be opened, or its file system has no locks).
FolderLock LockFolder(std::string_view folder);
void UnlockFolder(FolderLock& lock);

// Deletes the plain files in `folder` that this user owns and whose host name `isLeftover` accepts;
// symbolic links, folders and other users' files stay. The number deleted.
int DeleteLeftoverFiles(std::string_view folder, const std::function<bool(std::string_view hostName)>& isLeftover);

}  // namespace platform::kernel
