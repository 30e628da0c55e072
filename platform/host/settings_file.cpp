// Reading settings files; see settings_file.h.
#include "platform/host/settings_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform::host {

namespace {

SettingsText Unreadable(const std::filesystem::path& file, const std::string& reason) {
  return {std::nullopt, file.string() + ": cannot be read" + (reason.empty() ? "" : " (" + reason + ")")};
}

}  // namespace

SettingsText ReadSettingsFile(const std::filesystem::path& file, std::size_t limit) {
  // O_NONBLOCK: a FIFO's open would wait for a writer.
  const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    const int reason = errno;
    SettingsText failed = Unreadable(file, reason == ENOENT ? "" : std::strerror(reason));
    failed.missing = reason == ENOENT;
    return failed;
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return Unreadable(file, "not a regular file");
  }
  const std::string tooLarge = "larger than " + std::to_string(limit) + " bytes";
  if (static_cast<std::size_t>(info.st_size) > limit) {
    ::close(fd);
    return Unreadable(file, tooLarge);
  }
  // Read to the end rather than to the size: a file may grow, and some report a size of 0.
  std::string text;
  char buffer[65536];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      const std::string reason = std::strerror(errno);
      ::close(fd);
      return Unreadable(file, reason);
    }
    if (got == 0) break;
    text.append(buffer, static_cast<std::size_t>(got));
    if (text.size() > limit) {
      ::close(fd);
      return Unreadable(file, tooLarge);
    }
  }
  ::close(fd);
  return {std::move(text), {}};
}

}  // namespace platform::host
