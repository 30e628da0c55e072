// Buffer and host-file random access.
#include "platform/module/random_access.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace platform::module {

bool SpanAccess::ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) const {
  if (!base::FitsIn(offset, out.size(), bytes_.size())) return false;
  std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(offset), out.size(), out.begin());
  return true;
}

std::unique_ptr<HostFileAccess> HostFileAccess::Open(const std::filesystem::path& path) {
  // O_NONBLOCK: a FIFO's open would wait for a writer; only a regular file is kept.
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat info;
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return nullptr;
  }
  return std::unique_ptr<HostFileAccess>(new HostFileAccess(fd, static_cast<std::uint64_t>(info.st_size)));
}

HostFileAccess::~HostFileAccess() { ::close(fd_); }

bool HostFileAccess::ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) const {
  if (!base::FitsIn(offset, out.size(), size_)) return false;
  std::size_t done = 0;
  while (done < out.size()) {
    ssize_t got = ::pread(fd_, out.data() + done, out.size() - done, static_cast<off_t>(offset + done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;  // an error, or the file shrank under us
    done += static_cast<std::size_t>(got);
  }
  return true;
}

}  // namespace platform::module
