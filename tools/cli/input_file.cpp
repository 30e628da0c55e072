// Inputs from a file or standard input; see input_file.h.
#include "tools/cli/input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/byte_reader.h"

namespace tools::cli {

namespace {

// Copies all of `from` into a new unnamed file; its descriptor, or -1 with errno set.
int SpoolToTemporary(int from) {
  const char* folder = std::getenv("TMPDIR");
  if (!folder || !*folder) folder = "/tmp";
  // O_TMPFILE takes the folder itself and makes a file with no name in it, so no exit path has
  // anything to delete. It is opened for reading too, since ReadAt later reads through this same
  // descriptor.
  const int to = ::open(folder, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (to < 0) return -1;
  std::vector<std::uint8_t> piece(1 << 20);
  for (;;) {
    const ssize_t got = ::read(from, piece.data(), piece.size());
    if (got < 0 && errno == EINTR) continue;
    if (got == 0) return to;
    int failure = got < 0 ? errno : 0;
    // write() may take less than it is given: if 4096 of 10000 bytes go out, `done` becomes 4096
    // and the next turn offers the other 5904.
    for (ssize_t done = 0; failure == 0 && done < got;) {
      const ssize_t put = ::write(to, piece.data() + done, static_cast<std::size_t>(got - done));
      if (put > 0) done += put;
      else if (put < 0 && errno != EINTR) failure = errno;
    }
    if (failure != 0) {
      ::close(to);
      // close() may change errno, from which the caller takes the reason.
      errno = failure;
      return -1;
    }
  }
}

}  // namespace

std::string InputName(const std::string& path) { return path == "-" ? std::string("standard input") : path; }

std::unique_ptr<InputFile> InputFile::Open(const std::string& path, std::string& error) {
  const std::string name = InputName(path);
  // Standard input is duplicated so that the destructor can close its own descriptor and leave the
  // process's descriptor 0 open.
  int fd = path == "-" ? ::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0) : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat info {};
  int failure = fd < 0 || ::fstat(fd, &info) != 0 ? errno : S_ISDIR(info.st_mode) ? EISDIR : 0;
  if (failure == 0 && !S_ISREG(info.st_mode)) {
    if (path == "-") {
      const int spooled = SpoolToTemporary(fd);
      // This fstat() replaces the pipe's `info`, so that st_size below is the number of bytes
      // spooled.
      failure = spooled < 0 || ::fstat(spooled, &info) != 0 ? errno : 0;
      ::close(fd);
      fd = spooled;
    } else {
      error = name + ": cannot be read: not a regular file";
      ::close(fd);
      return nullptr;
    }
  }
  if (failure != 0) {
    error = name + ": cannot be read: " + std::strerror(failure);
    // `fd` is -1 here when the open, the duplication or the spooling failed.
    if (fd >= 0) ::close(fd);
    return nullptr;
  }
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  return std::unique_ptr<InputFile>(new InputFile(fd, static_cast<std::uint64_t>(info.st_size), name));
}

InputFile::~InputFile() { ::close(fd_); }

// pread() takes its own offset and leaves the descriptor's position alone, so ranges may be read
// in any order. On false, `out` may already be partly filled.
bool InputFile::ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) const {
  if (!base::FitsIn(offset, out.size(), size_)) return false;
  for (std::size_t done = 0; done < out.size();) {
    const ssize_t got = ::pread(fd_, out.data() + done, out.size() - done, static_cast<off_t>(offset + done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;  // an error, or the file shrank under us
    done += static_cast<std::size_t>(got);
  }
  return true;
}

}  // namespace tools::cli
