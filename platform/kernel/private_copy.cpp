// Private copies of host files; see private_copy.h.
#include "platform/kernel/private_copy.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/dosfs/dos_path.h"
#include "platform/host/host_io.h"
#include "platform/kernel/handle_table.h"
#include "platform/kernel/system_info.h"

namespace platform::kernel {

namespace {

// A file without a name: on disk beside the staging directories, where a large update costs no
// memory, else (a file system without unnamed files, a temporary folder on no drive) in memory.
int UnnamedFile() {
  if (const auto temp = dosfs::Resolve(TempDirectory(), SixteenBitView()); temp && temp->exists) {
    // O_TMPFILE makes a file with no name in that folder, and O_EXCL keeps it from being given one
    // later. Whatever makes this open fail, the copy goes to memory.
    const int fd = ::open(temp->host.c_str(), O_TMPFILE | O_RDWR | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) return fd;
  }
  return ::memfd_create("update", MFD_CLOEXEC);
}

// A write may take fewer bytes than asked, so the loop moves on by what was taken. A result of 0
// counts as failure, since going on could loop forever.
bool WriteAll(int fd, const std::uint8_t* bytes, std::size_t count) {
  while (count > 0) {
    const ssize_t wrote = host::Write(fd, bytes, count);
    if (wrote <= 0) return false;
    bytes += wrote;
    count -= static_cast<std::size_t>(wrote);
  }
  return true;
}

}  // namespace

// `error` must come in empty: after the loop, any text in it is taken as a failure.
HFILE OpenPrivateCopy(const std::filesystem::path& file, const CopiedBytes& each, std::string& error) {
  const int in = OpenHostFile(file, O_RDONLY);
  if (in < 0) {
    // EACCES stands for a refused permission and for anything but a regular file, so one message
    // covers both.
    error = errno == EACCES ? "not a regular file that can be read" : std::strerror(errno);
    return HFILE_ERROR;
  }
  const int out = UnnamedFile();
  if (out < 0) {
    error = std::string("no private copy can be made: ") + std::strerror(errno);
    host::Close(in);
    return HFILE_ERROR;
  }
  std::vector<std::uint8_t> chunk(1 << 16);
  for (;;) {
    const ssize_t got = host::Read(in, chunk.data(), chunk.size());
    if (got < 0) {
      error = std::strerror(errno);
      break;
    }
    if (got == 0) break;
    // The caller sees the same buffer that is written next, which ties its check to the copy. When
    // the write fails, it has seen bytes that the copy lacks.
    each(std::span(chunk.data(), static_cast<std::size_t>(got)));
    if (!WriteAll(out, chunk.data(), static_cast<std::size_t>(got))) {
      error = std::string("no private copy can be made: ") + std::strerror(errno);
      break;
    }
  }
  host::Close(in);
  // Writing left the position at the end, and the handle has to start at 0.
  if (!error.empty() || ::lseek(out, 0, SEEK_SET) != 0) {
    if (error.empty()) error = std::strerror(errno);
    ::close(out);
    return HFILE_ERROR;
  }
  std::uint16_t code = 0;
  // The table owns `out` from here and closes it on failure, so it is not closed again.
  const HFILE copy = AdoptReadHandle(out, file, &code);
  if (copy == HFILE_ERROR) error = "too many open files";
  return copy;
}

HFILE ReopenPrivateCopy(HFILE copy) {
  const OpenFileEntry* entry = FindHandle(copy);
  if (!entry) return HFILE_ERROR;
  // Taken out first, because `entry` points into the table that the adoption adds to.
  const std::filesystem::path host = entry->host;
  // dup shares the open file, and so its position; the unnamed file lasts until both descriptors
  // are closed.
  const int fd = ::dup(entry->fd);
  if (fd < 0) return HFILE_ERROR;
  return AdoptReadHandle(fd, host);
}

}  // namespace platform::kernel
