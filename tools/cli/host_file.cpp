// Reading whole host files; see host_file.h.
#include "tools/cli/host_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tools::cli {

// If the open fails, `data` keeps what the caller had. After a failed read it holds the bytes that
// came before the error, so check the result before using it.
bool ReadHostFile(const std::filesystem::path& path, std::vector<std::uint8_t>& data, std::string& error) {
  const bool standardInput = path == "-";
  const int fd = standardInput ? STDIN_FILENO : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat info {};
  if (fd < 0 || ::fstat(fd, &info) != 0 || S_ISDIR(info.st_mode) || (!standardInput && !S_ISREG(info.st_mode))) {
    error = fd < 0 ? std::strerror(errno) : S_ISDIR(info.st_mode) ? std::strerror(EISDIR) : "not a regular file";
    if (fd >= 0 && !standardInput) ::close(fd);
    return false;
  }
  data.clear();
  // The size merely spares regrowth: the loop reads until read() returns 0, so a pipe, which has
  // no size to reserve, is still read whole.
  if (S_ISREG(info.st_mode)) data.reserve(static_cast<std::size_t>(info.st_size));
  std::uint8_t chunk[1 << 16];
  int failure = 0;
  for (;;) {
    const ssize_t got = ::read(fd, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    // Kept now because close() below may overwrite errno.
    if (got < 0) failure = errno;
    if (got <= 0) break;
    data.insert(data.end(), chunk, chunk + got);
  }
  if (!standardInput) ::close(fd);
  if (failure != 0) {
    error = std::strerror(failure);
    return false;
  }
  return true;
}

}  // namespace tools::cli
