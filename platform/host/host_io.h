// The host's file services as the platform uses them, with faults that tests can inject.
//
// Every platform service that touches the Linux file system goes through these thin wrappers, so a
// test can make the n-th call of one operation fail exactly as the host would (the call returns -1
// and errno holds the chosen error) and prove that no caller loses a file when the disk misbehaves.
// They are POSIX calls and nothing more: no DOS or Windows rules live here.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>

namespace platform::host {

enum class FileOp {
  kOpen,       // opening an existing file
  kCreate,     // creating or truncating a file
  kRead,
  kWrite,
  kSeek,
  kClose,
  kFlush,      // fsync
  kRename,
  kDelete,     // unlink
  kLink,       // hard link
  kCopy,       // one whole-file copy (CopyFile and its kin), besides the reads and writes inside it
  kMakeDir,
  kRemoveDir,
  kSetAttributes,
  kSetTimes,
  kCount
};

// Makes the n-th call of `op` from now on (1 = the very next) fail with `error`. Several faults may
// be armed at once, one per operation.
void FailNthCall(FileOp op, int n, int error = EIO);
// Runs `action` just before the n-th call of `op` from now on is made (1 = the very next), so that a
// test can change the disk at an exact moment, as another process could. One per operation;
// cleared with the faults.
void BeforeNthCall(FileOp op, int n, std::function<void()> action);
void ClearFaults();
// Calls of `op` made since the last ClearFaults(); lets a test walk a fault over every call.
int CallCount(FileOp op);
// Counts the call and tells whether it must fail (errno is then set). For services outside this
// file that do their own I/O, such as the companion library.
bool InjectedFault(FileOp op);

int Open(const std::filesystem::path& path, int flags);
int Create(const std::filesystem::path& path, int flags, mode_t mode);
// A file that must not exist yet, made for reading and writing with the permissions a new file
// gets (0666 less the umask); counted as a create. The descriptor, or -1 (EEXIST when the name is
// taken), so that a caller never writes over a file it did not make.
int CreateNew(const std::filesystem::path& path);
ssize_t Read(int fd, void* buffer, std::size_t count);
ssize_t Write(int fd, const void* buffer, std::size_t count);
off_t Seek(int fd, off_t offset, int whence);
int Close(int fd);
int Flush(int fd);
// Reserves disk space for the first `bytes` bytes of a file without changing its size, so that
// the writes that fill it later need not allocate; -1 with errno where the file system cannot.
int Reserve(int fd, off_t bytes);
// From now on until it is closed, `fd`'s writes are made by a thread of their own
// (write_behind.h): Read, Write, Seek, Flush, Truncate and Status keep their meaning, and Close
// fails with the error of a write that failed on the way. False when that cannot be arranged; the
// file is then written directly, as before.
bool StartWriteBehind(int fd);
int Truncate(int fd, off_t length);
int Status(int fd, struct stat* info);
int Rename(const std::filesystem::path& from, const std::filesystem::path& to, bool replace);
// Exchanges the two names in one step (renameat2 RENAME_EXCHANGE), counted as a rename; errno
// EINVAL where the file system cannot.
int Exchange(const std::filesystem::path& a, const std::filesystem::path& b);
int Delete(const std::filesystem::path& path);
int Link(const std::filesystem::path& from, const std::filesystem::path& to);
int MakeDir(const std::filesystem::path& path, mode_t mode);
int RemoveDir(const std::filesystem::path& path);
int SetMode(const std::filesystem::path& path, mode_t mode);
// times[0] access, times[1] modification, as utimensat takes them.
int SetTimes(const std::filesystem::path& path, const struct timespec times[2]);
// True when both host paths name one existing file (links followed), as its device and inode
// tell. Not counted: it changes nothing.
bool IsSameHostFile(const std::filesystem::path& a, const std::filesystem::path& b);
// When a file was last written, in seconds and nanoseconds since 1970 (UTC); nullopt when it
// cannot be read. Not counted: it changes nothing.
struct HostTime {
  std::int64_t seconds = 0;
  std::int64_t nanoseconds = 0;
};
std::optional<HostTime> LastWriteTime(const std::filesystem::path& path);
// Copies a regular file's bytes to a new or truncated file; -1 with errno on any failure, in which
// case a destination that this call created is removed again.
int CopyFile(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace platform::host
