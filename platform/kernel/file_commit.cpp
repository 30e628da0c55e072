// Committing, new private files, links, replacing renames, file identities and folder locks; see
// file_commit.h.
#include "platform/kernel/file_commit.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>

#include "platform/dosfs/dos_path.h"
#include "platform/host/host_io.h"
#include "platform/kernel/handle_table.h"

namespace platform::kernel {

namespace {

// Follows links, so a link yields the identity of the file it leads to. A missing file or a folder
// gives nullopt, which compares unequal to any FileIdentity, so callers can test against
// `expected` without a separate check for absence.
std::optional<FileIdentity> IdentityOfHost(const std::filesystem::path& host) {
  struct stat info {};
  if (::stat(host.c_str(), &info) != 0 || S_ISDIR(info.st_mode)) return std::nullopt;
  return FileIdentity{static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
}

// The folders locked by this process, by handle: the descriptor that holds the lock.
std::map<int, int>& HeldLocks() {
  // LockFolder adds entries and UnlockFolder removes them. Each descriptor here must stay open,
  // because closing it is what gives the lock up.
  static std::map<int, int> locks;
  return locks;
}

}  // namespace

std::uint16_t _dos_commit(int handle) {
  const OpenFileEntry* entry = FindHandle(static_cast<HFILE>(handle));
  if (!entry) return 6;
  return host::Flush(entry->fd) == 0 ? 0 : DosErrorOf(errno);
}

HFILE CreateNewFile(std::string_view path, bool* taken) {
  // No error code is asked for: the caller learns of a failure from HFILE_ERROR, and of a name in
  // use from `taken`.
  return CreateNewHandle(path, SixteenBitView(), nullptr, taken);
}

bool CreateHardLink(std::string_view newPath, std::string_view existingPath) {
  const auto from = dosfs::Resolve(existingPath, SixteenBitView());
  const auto to = dosfs::Resolve(newPath, SixteenBitView(), dosfs::Leaf::kMayBeNew);
  // The source must be an existing file, while the new name may resolve to nothing yet but must
  // not be in use.
  if (!from || !from->entry || from->entry->IsFolder() || !to || to->exists) return false;
  return host::Link(from->host, to->host) == 0;
}

bool MoveFileEx(std::string_view existingPath, std::string_view newPath, std::uint32_t flags) {
  const auto from = dosfs::Resolve(existingPath, SixteenBitView());
  const auto to = dosfs::Resolve(newPath, SixteenBitView(), dosfs::Leaf::kMayBeNew);
  if (!from || !from->entry || from->entry->IsFolder() || !to) return false;
  const bool replace = (flags & MOVEFILE_REPLACE_EXISTING) != 0;
  // As under Windows, a folder or a read-only file is never replaced.
  if (to->exists && (!replace || !to->entry || to->entry->IsFolder() ||
                     (dosfs::DosAttributes(*to->entry) & 0x01) != 0)) {
    return false;
  }
  // `replace` goes along to the rename itself, since the check above can be out of date by now:
  // without the flag, a name that has appeared in between still makes the call fail.
  return host::Rename(from->host, to->host, replace) == 0;
}

std::optional<FileIdentity> GetFileIdentity(std::string_view path) {
  const auto resolved = dosfs::Resolve(path, SixteenBitView());
  if (!resolved || !resolved->entry || resolved->entry->IsFolder()) return std::nullopt;
  // Takes the numbers Resolve already gathered, whereas IdentityOfHost asks the file system again
  // at the moment of the check.
  return FileIdentity{static_cast<std::uint64_t>(resolved->entry->info.st_dev),
                      static_cast<std::uint64_t>(resolved->entry->info.st_ino)};
}

bool ReplaceFileIfSame(std::string_view existingPath, std::string_view newPath, const FileIdentity& expected) {
  const auto from = dosfs::Resolve(existingPath, SixteenBitView());
  const auto to = dosfs::Resolve(newPath, SixteenBitView());
  if (!from || !from->entry || from->entry->IsFolder() || !to || !to->entry || to->entry->IsFolder()) return false;
  // Exchanging first and checking afterwards leaves no gap between check and replacement. Say the
  // new file has index 10 and `expected` is 20: after the exchange the old name leads to 20 and is
  // deleted. If it leads to 30, a second exchange puts both files back under their own names.
  if (host::Exchange(from->host, to->host) == 0) {
    // The replaced file now has the new file's old name: it must be the one the caller meant.
    if (IdentityOfHost(from->host) != expected) {
      host::Exchange(from->host, to->host);
      return false;
    }
    host::Delete(from->host);
    return true;
  }
  // EINVAL is taken to mean that the file system cannot exchange names. Any other error ends the
  // call with both names as they were.
  if (errno != EINVAL) return false;
  // No exchange here: the check can only come just before the rename.
  if (IdentityOfHost(to->host) != expected) return false;
  return host::Rename(from->host, to->host, true) == 0;
}

bool DeleteFileIfSame(std::string_view path, const FileIdentity& expected) {
  const auto resolved = dosfs::Resolve(path, SixteenBitView());
  // A link is refused because the identity would be that of its target, while the deletion would
  // remove the link.
  if (!resolved || !resolved->entry || resolved->entry->isLink || IdentityOfHost(resolved->host) != expected) {
    return false;
  }
  return host::Delete(resolved->host) == 0;
}

bool IsSameFile(std::string_view a, std::string_view b) {
  const auto first = GetFileIdentity(a);
  // The test of `first` is needed: two missing files both give nullopt, and those compare equal.
  return first && first == GetFileIdentity(b);
}

bool IsPlainFileOrFree(std::string_view path) {
  const auto resolved = dosfs::Resolve(path, SixteenBitView(), dosfs::Leaf::kMayBeNew);
  if (!resolved) return false;
  if (!resolved->exists) return true;
  struct stat info {};
  // lstat looks at the name itself, so a symbolic link is not mistaken for the file behind it.
  // ENOENT means the name went away after Resolve saw it, which makes it free.
  if (::lstat(resolved->host.c_str(), &info) != 0) return errno == ENOENT;
  return S_ISREG(info.st_mode);
}

FolderLock LockFolder(std::string_view folder) {
  FolderLock lock;
  const auto resolved = dosfs::Resolve(folder, SixteenBitView());
  // A path that resolves without an entry is let through here; O_DIRECTORY below still refuses
  // whatever is not a folder.
  if (!resolved || (resolved->entry && !resolved->entry->IsFolder())) return lock;
  // The lock lasts as long as any copy of this descriptor, so O_CLOEXEC keeps a program started
  // from here from holding it on.
  const int fd = ::open(resolved->host.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return lock;
  // A folder this process holds already (through another name) is held: a second lock of it
  // would only wait for this process itself.
  struct stat wanted {};
  ::fstat(fd, &wanted);
  for (const auto& [handle, heldFd] : HeldLocks()) {
    struct stat held {};
    if (::fstat(heldFd, &held) == 0 && held.st_dev == wanted.st_dev && held.st_ino == wanted.st_ino) {
      ::close(fd);
      lock.state = FolderLock::State::kHeld;
      // Real handles start at 1, so UnlockFolder finds no entry for 0 and the lock stays with
      // whoever took it first.
      lock.handle = 0;
      return lock;
    }
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    // errno has to be read before the close below, which may change it.
    lock.state = errno == EWOULDBLOCK ? FolderLock::State::kBusy : FolderLock::State::kUnavailable;
    ::close(fd);
    return lock;
  }
  // Takes the lowest free number: with 1 and 3 in use the new lock gets 2.
  int handle = 1;
  while (HeldLocks().contains(handle)) ++handle;
  HeldLocks().emplace(handle, fd);
  lock.state = FolderLock::State::kHeld;
  lock.handle = handle;
  return lock;
}

void UnlockFolder(FolderLock& lock) {
  if (lock.state == FolderLock::State::kHeld) {
    const auto found = HeldLocks().find(lock.handle);
    if (found != HeldLocks().end()) {
      ::close(found->second);  // the lock goes with the descriptor
      HeldLocks().erase(found);
    }
  }
  // Back to kUnavailable and -1, so unlocking the same object again does nothing.
  lock = FolderLock{};
}

int DeleteLeftoverFiles(std::string_view folder, const std::function<bool(std::string_view hostName)>& isLeftover) {
  const auto resolved = dosfs::Resolve(folder, SixteenBitView());
  // A folder that cannot be resolved or opened counts as having no leftovers; the caller gets 0 in
  // both cases.
  if (!resolved) return 0;
  DIR* listing = ::opendir(resolved->host.c_str());
  if (!listing) return 0;
  int deleted = 0;
  while (const struct dirent* entry = ::readdir(listing)) {
    if (!isLeftover(entry->d_name)) continue;
    const std::filesystem::path path = resolved->host / entry->d_name;
    struct stat info {};
    // The type is checked without following links, which also drops the entries for the folder
    // itself and its parent, should `isLeftover` accept them.
    if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid()) continue;
    // A file that cannot be deleted is left out of the count, and the loop goes on with the next.
    if (host::Delete(path) == 0) ++deleted;
  }
  ::closedir(listing);
  return deleted;
}

}  // namespace platform::kernel
