// Unnamed files for scratch space; see scratch_file.h.
#include "platform/host/scratch_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform::host {

namespace {

// `what` completes the sentence, as in "/tmp: scratch space cannot be written: No space left on
// device".
std::string Failure(const std::filesystem::path& folder, const char* what, int error) {
  return folder.string() + ": scratch space cannot be " + what + ": " + std::strerror(error);
}

}  // namespace

std::unique_ptr<ScratchFile> ScratchFile::Create(const std::filesystem::path& folder, std::string& error) {
  // A file made without a name; where the file system cannot, one made under a private name and
  // unlinked at once.
  int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  // EISDIR is what a kernel that does not know O_TMPFILE answers when a folder is opened for
  // writing. Other errors, such as a missing folder or no permission, are reported without a
  // second try.
  if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
    std::string name = (folder / "scratch-XXXXXX").string();
    // mkostemp replaces the X's inside `name` itself, so the unlink below gets the name really
    // made.
    fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd >= 0) ::unlink(name.c_str());
  }
  if (fd < 0) {
    error = Failure(folder, "made", errno);
    return nullptr;
  }
  return std::unique_ptr<ScratchFile>(new ScratchFile(fd, folder));
}

ScratchFile::~ScratchFile() { ::close(fd_); }

bool ScratchFile::Append(std::span<const std::uint8_t> bytes, std::string& error) {
  while (!bytes.empty()) {
    // Writes go to `size_`, not to the descriptor's own position, so reads in between do not
    // disturb them. If 6 of 10 bytes are taken at size 100, the next turn writes the other 4 at
    // 106.
    const ssize_t put = ::pwrite(fd_, bytes.data(), bytes.size(), static_cast<off_t>(size_));
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      // A write of 0 bytes sets no errno, so it is reported as a full disk.
      error = Failure(folder_, "written", put < 0 ? errno : ENOSPC);
      return false;
    }
    size_ += static_cast<std::uint64_t>(put);
    bytes = bytes.subspan(static_cast<std::size_t>(put));
  }
  return true;
}

bool ScratchFile::Read(std::uint64_t offset, std::span<std::uint8_t> into, std::string& error) const {
  while (!into.empty()) {
    const ssize_t got = ::pread(fd_, into.data(), into.size(), static_cast<off_t>(offset));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      // The end of the file came before `into` was full; errno says nothing then, so EIO stands
      // in.
      error = Failure(folder_, "read", got < 0 ? errno : EIO);
      return false;
    }
    offset += static_cast<std::uint64_t>(got);
    into = into.subspan(static_cast<std::size_t>(got));
  }
  return true;
}

}  // namespace platform::host
