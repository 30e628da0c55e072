// The table of open files; see handle_table.h.
#include "platform/kernel/handle_table.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>

#include "platform/dosfs/dos_path.h"
#include "platform/host/host_io.h"
#include "platform/host/host_profile.h"

namespace platform::kernel {

namespace {

// DOS reserves 0 to 4 for its standard devices; handles stay far below 0x8000.
constexpr HFILE kFirstHandle = 5;
// Handles 5 to 4095 allow 4091 open files at once.
constexpr HFILE kLastHandle = 4095;

// A map keeps its elements in place when others come and go, so a pointer from FindHandle stays
// good until that very handle is closed.
std::map<HFILE, OpenFileEntry>& Table() {
  static std::map<HFILE, OpenFileEntry> table;
  return table;
}

// Callers that need no error code pass null.
void SetError(std::uint16_t* error, std::uint16_t code) {
  if (error) *error = code;
}

// Searches from the bottom, so the number of a closed handle is given out again soon. A caller
// must not use a handle after closing it: it may name another file by then.
std::optional<HFILE> FreeHandle() {
  auto& table = Table();
  for (HFILE h = kFirstHandle; h <= kLastHandle; ++h) {
    if (!table.contains(h)) return h;
  }
  return std::nullopt;
}

// Files are matched by device and inode, so two names of one file still meet. The rule works both
// ways: what the new handle wants against what the open ones deny, then what they do against what
// it denies. An open read handle that denies writing lets in a second reader but stops a
// read-write one.
bool ShareConflict(const OpenFileEntry& wanted) {
  for (const auto& [handle, open] : Table()) {
    if (open.device != wanted.device || open.inode != wanted.inode) continue;
    if ((wanted.canRead && open.denyRead) || (wanted.canWrite && open.denyWrite)) return true;
    if ((open.canRead && wanted.denyRead) || (open.canWrite && wanted.denyWrite)) return true;
  }
  return false;
}

// Takes a freshly opened descriptor (or the failure of opening it) into the table.
HFILE Register(OpenFileEntry entry, const std::filesystem::path& host, std::string_view path, std::uint16_t* error) {
  // errno must still be that of the failed open, so callers do nothing that could change it
  // between opening and this call.
  if (entry.fd < 0) {
    SetError(error, DosErrorOf(errno));
    return HFILE_ERROR;
  }
  entry.host = host;
  entry.dosPath = std::string(path);
  struct stat info {};
  if (::fstat(entry.fd, &info) == 0) {
    entry.device = info.st_dev;
    entry.inode = info.st_ino;
  }
  // Can be checked only once the file is open, as the identity comes from the descriptor. From
  // here on a refusal has to close the descriptor, which belongs to this function.
  if (ShareConflict(entry)) {
    ::close(entry.fd);
    SetError(error, 32);
    return HFILE_ERROR;
  }
  const auto handle = FreeHandle();
  if (!handle) {
    ::close(entry.fd);
    SetError(error, 4);
    return HFILE_ERROR;
  }
  // The table now owns the descriptor until CloseHandle takes the entry out.
  Table().emplace(*handle, std::move(entry));
  return *handle;
}

}  // namespace

std::uint16_t DosErrorOf(int error) {
  switch (error) {
    case ENOENT: return 2;
    case ENOTDIR: return 3;
    case EMFILE: case ENFILE: return 4;
    case EACCES: case EPERM: case EROFS: case EISDIR: case EEXIST: return 5;
    // Errors without a DOS code of their own, a full disk (ENOSPC) among them, are also reported
    // as 5, access denied.
    default: return 5;
  }
}

int OpenHostFile(const std::filesystem::path& host, int flags, std::optional<mode_t> createMode) {
  // O_NONBLOCK: opening a FIFO would otherwise wait for its other end, and a program that lists a
  // folder and opens what it finds must never hang on one.
  const int fd = createMode ? host::Create(host, flags | O_NONBLOCK, *createMode) : host::Open(host, flags | O_NONBLOCK);
  if (fd < 0) return -1;
  struct stat info {};
  // Checks the opened descriptor and not the path, so the file tested is surely the one used. A
  // folder, FIFO or device is turned away with EACCES, which DosErrorOf makes 5.
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    errno = EACCES;
    return -1;
  }
  // Reads and writes of a regular file block as they always do.
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

HFILE OpenHandle(std::string_view path, int mode, dosfs::NameView view, std::uint16_t* error) {
  const auto resolved = dosfs::Resolve(path, view);
  if (!resolved) {
    SetError(error, 2);
    return HFILE_ERROR;
  }
  if (resolved->entry && resolved->entry->IsFolder()) {
    SetError(error, 5);
    return HFILE_ERROR;
  }
  OpenFileEntry entry;
  const int access = mode & 0x3;
  // Both low bits set is no valid access mode; 12 is the DOS code for that.
  if (access == 3) {
    SetError(error, 12);
    return HFILE_ERROR;
  }
  entry.canRead = access != OF_WRITE;
  entry.canWrite = access != OF_READ;
  // 0x42, for example, has access 2, so it reads and writes, and share bits 0x40, which deny
  // nothing and fall to the default.
  switch (mode & 0x70) {
    case OF_SHARE_EXCLUSIVE: entry.denyRead = entry.denyWrite = true; break;
    case OF_SHARE_DENY_WRITE: entry.denyWrite = true; break;
    case OF_SHARE_DENY_READ: entry.denyRead = true; break;
    default: break;
  }
  const int flags = entry.canRead && entry.canWrite ? O_RDWR : entry.canWrite ? O_WRONLY : O_RDONLY;
  // A read-only file refuses write access even to root, as DOS refuses it.
  if (entry.canWrite && resolved->entry && (resolved->entry->info.st_mode & 0222) == 0) {
    SetError(error, 5);
    return HFILE_ERROR;
  }
  // A failed open is not tested here: Register sees the negative descriptor and turns errno into
  // the DOS code.
  entry.fd = OpenHostFile(resolved->host, flags);
  return Register(std::move(entry), resolved->host, path, error);
}

HFILE CreateHandle(std::string_view path, int attribute, dosfs::NameView view, std::uint16_t* error) {
  const auto resolved = dosfs::Resolve(path, view, dosfs::Leaf::kMayBeNew);
  if (!resolved) {
    // The last name may be new, so a failure to resolve lies in the path before it: 3, path not
    // found, where OpenHandle reports 2.
    SetError(error, 3);
    return HFILE_ERROR;
  }
  if (resolved->entry && (resolved->entry->IsFolder() || (resolved->entry->info.st_mode & 0222) == 0)) {
    SetError(error, 5);
    return HFILE_ERROR;
  }
  OpenFileEntry entry;
  entry.canRead = entry.canWrite = true;
  // The mode counts for later opens. This handle can write even to a file it creates as 0444, so
  // the creator can still fill it. Of the attributes, kReadOnly alone has an effect.
  const mode_t permissions = (attribute & kReadOnly) ? 0444 : 0666;
  entry.fd = OpenHostFile(resolved->host, O_RDWR | O_TRUNC, permissions);
  return Register(std::move(entry), resolved->host, path, error);
}

HFILE CreateNewHandle(std::string_view path, dosfs::NameView view, std::uint16_t* error, bool* taken) {
  // Cleared first, so that each early return leaves it false.
  if (taken) *taken = false;
  const auto resolved = dosfs::Resolve(path, view, dosfs::Leaf::kMayBeNew);
  if (!resolved) {
    SetError(error, 3);
    return HFILE_ERROR;
  }
  OpenFileEntry entry;
  entry.canRead = entry.canWrite = true;
  // Skips OpenHostFile and its check for a regular file: O_EXCL means that the file was made by
  // this very call.
  entry.fd = host::Create(resolved->host, O_RDWR | O_EXCL | O_NOFOLLOW, 0600);
  if (entry.fd < 0 && errno == EEXIST && taken) *taken = true;
  // Noted before the entry is moved away. It tells a file made here, which may be removed if
  // Register fails, from one that was there already and must stay.
  const bool made = entry.fd >= 0;
  const HFILE file = Register(std::move(entry), resolved->host, path, error);
  if (file == HFILE_ERROR && made) ::unlink(resolved->host.c_str());  // no handle for it: not kept
  return file;
}

// Takes over `fd`: if the file conflicts with an open one or the table is full, Register closes
// it. The entry has no DOS path and denies nothing to others.
HFILE AdoptReadHandle(int fd, const std::filesystem::path& host, std::uint16_t* error) {
  OpenFileEntry entry;
  entry.fd = fd;
  entry.canRead = true;
  return Register(std::move(entry), host, "", error);
}

HFILE CloseHandle(HFILE file) {
  auto& table = Table();
  const auto found = table.find(file);
  if (found == table.end()) return HFILE_ERROR;
  // Copied out because erasing the entry ends `found`. The handle is gone even when the close
  // fails, so a failure here cannot be tried again, but it must be reported: it may be the first
  // sign of a lost write.
  const int fd = found->second.fd;
  table.erase(found);
  return host::Close(fd) == 0 ? 0 : HFILE_ERROR;
}

OpenFileEntry* FindHandle(HFILE file) {
  auto& table = Table();
  const auto found = table.find(file);
  // Null stands for a handle that is not open, and callers test for it before using the entry.
  return found == table.end() ? nullptr : &found->second;
}

int OpenHandleCount() { return static_cast<int>(Table().size()); }

}  // namespace platform::kernel
