// Outputs written beside their name and renamed into place; see output_file.h.
#include "tools/cli/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "platform/host/exit_cleanup.h"

namespace tools::cli {

namespace {

std::string Reason(int error) { return std::strerror(error); }

}  // namespace

std::string SameFileMessage(const std::string& output, const std::string& input) {
  return output + ": is the input " + input + " (the same file); an output never replaces an input";
}

bool SameFile(const std::string& a, const std::string& b) {
  struct stat x {}, y {};
  return a != "-" && b != "-" && ::stat(a.c_str(), &x) == 0 && ::stat(b.c_str(), &y) == 0 && x.st_dev == y.st_dev &&
         x.st_ino == y.st_ino;
}

OutputFile::~OutputFile() { Discard(); }

void OutputFile::Discard() {
  if (behind_) behind_->Finish();
  behind_.reset();
  if (fd_ >= 0 && !toStandardOutput()) ::close(fd_);
  fd_ = -1;
  if (!temporary_.empty()) {
    const platform::host::SignalsHeld held;
    ::unlink(temporary_.c_str());
    platform::host::UnguardHostFile(guard_);
    guard_ = -1;
    temporary_.clear();
  }
}

bool OutputFile::Check(const std::string& path, std::span<const std::string> inputs, bool force, std::string& error) {
  if (path.empty()) {
    error = "the output has no name";
    return false;
  }
  if (path == "-") {
    if (!::isatty(STDOUT_FILENO)) return true;
    error = "standard output is a terminal: name an output file with -o, or redirect";
    return false;
  }
  for (const std::string& input : inputs) {
    if (SameFile(path, input)) {
      error = SameFileMessage(path, input);
      return false;
    }
  }
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return true;
  if (S_ISDIR(info.st_mode)) {
    error = path + ": cannot be written: " + Reason(EISDIR);
    return false;
  }
  // A device or a FIFO would be replaced by the rename, not written: /dev/null would become a
  // file.
  if (!S_ISREG(info.st_mode)) {
    error = path + ": cannot be written: not a regular file (-o - writes to standard output)";
    return false;
  }
  if (!force) {
    error = path + ": already exists; -f (--force) replaces it";
    return false;
  }
  return true;
}

bool OutputFile::Prepare(const std::string& path, std::span<const std::string> inputs, bool force,
                         std::string& error) {
  Discard();
  path_ = path;
  flushed_ = false;
  if (!Check(path, inputs, force, error)) return false;
  if (toStandardOutput()) {
    fd_ = STDOUT_FILENO;
    return true;
  }
  // The temporary is made now, so that a folder that cannot be written is found before the work;
  // it is guarded from the moment it exists, so that a signal removes it.
  const std::filesystem::path target(path);
  const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : ".";
  // Appended piece by piece: GCC 12 warns falsely of overlapping copies (-Wrestrict) in an optimised
  // build of `"." + std::string(...)`.
  std::string hidden = ".";
  hidden.append(target.filename().string()).append(".XXXXXX");
  std::string temporary = (folder / hidden).string();
  const platform::host::SignalsHeld held;
  const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) {
    error = path + ": cannot be written: " + Reason(errno);
    return false;
  }
  fd_ = fd;
  temporary_ = temporary;
  guard_ = platform::host::GuardHostFile(temporary_);
  return true;
}

bool OutputFile::Write(std::span<const std::uint8_t> bytes, std::string& error) {
  // The writer and its buffers come with the first write, so that outputs made ready together
  // (unpack prepares every file before it writes the first) hold none of them.
  if (!behind_ && !flushed_ && !toStandardOutput() && fd_ >= 0) {
    behind_ = std::make_unique<platform::host::WriteBehind>(fd_, 0);
  }
  for (std::size_t done = 0; done < bytes.size();) {
    const ssize_t put = behind_ ? behind_->Write(bytes.data() + done, bytes.size() - done)
                                : ::write(fd_, bytes.data() + done, bytes.size() - done);
    if (put > 0) {
      done += static_cast<std::size_t>(put);
    } else if (put < 0 && errno == EINTR) {
      continue;
    } else {
      error = (toStandardOutput() ? std::string("standard output") : path_) +
              ": cannot be written: " + Reason(put == 0 ? EIO : errno);
      return false;
    }
  }
  return true;
}

bool OutputFile::Flush(std::string& error) {
  const bool written = !behind_ || behind_->Finish() == 0;
  if (!written) error = path_ + ": cannot be written: " + Reason(errno);
  behind_.reset();
  // What comes after is written directly, after what the writer put at its own offsets.
  flushed_ = true;
  if (written && !toStandardOutput()) ::lseek(fd_, 0, SEEK_END);
  return written;
}

bool OutputFile::Commit(unsigned mode, std::string& error) {
  if (toStandardOutput()) return true;
  int failure = 0;
  if (behind_ && behind_->Finish() != 0) failure = errno;
  behind_.reset();
  if (failure == 0 && ::fchmod(fd_, static_cast<mode_t>(mode)) != 0) failure = errno;
  if (failure == 0 && ::fsync(fd_) != 0) failure = errno;
  if (::close(fd_) != 0 && failure == 0) failure = errno;
  fd_ = -1;
  if (failure != 0 || !RenameIntoPlace(failure)) {
    error = path_ + ": cannot be written: " + Reason(failure);
    Discard();
    return false;
  }
  return true;
}

bool OutputFile::CommitWrittenElsewhere(std::string& error) {
  if (toStandardOutput()) return true;
  behind_.reset();
  ::close(fd_);
  fd_ = -1;
  int failure = 0;
  if (!RenameIntoPlace(failure)) {
    error = path_ + ": cannot be written: " + Reason(failure);
    Discard();
    return false;
  }
  return true;
}

bool OutputFile::RenameIntoPlace(int& failure) {
  const platform::host::SignalsHeld held;
  if (::rename(temporary_.c_str(), path_.c_str()) != 0) {
    failure = errno;
    return false;
  }
  platform::host::UnguardHostFile(guard_);
  guard_ = -1;
  temporary_.clear();
  return true;
}

}  // namespace tools::cli
