// Outputs written beside their name and renamed into place; see output_file.h.
#include "tools/cli/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>

namespace tools::cli {

namespace {

// ---- Temporaries removed by a signal ----
//
// A signal handler may only call async-signal-safe functions, so the temporaries in use are kept
// in fixed slots of plain characters, each claimed and released with an atomic flag.

struct TemporarySlot {
  std::atomic<bool> used{false};
  char path[4096] = {};
};
std::array<TemporarySlot, 8> temporarySlots;

extern "C" void RemoveTemporariesAndStop(int signal) {
  for (TemporarySlot& slot : temporarySlots) {
    if (slot.used.load()) ::unlink(slot.path);
  }
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

void InstallSignalCleanUp() {
  static const bool installed = [] {
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
      struct sigaction action {};
      action.sa_handler = RemoveTemporariesAndStop;
      sigemptyset(&action.sa_mask);
      ::sigaction(signal, &action, nullptr);
    }
    return true;
  }();
  (void)installed;
}

void Register(const std::string& path) {
  if (path.size() >= sizeof TemporarySlot::path) return;
  for (TemporarySlot& slot : temporarySlots) {
    if (slot.used.load()) continue;
    std::memcpy(slot.path, path.c_str(), path.size() + 1);
    slot.used.store(true);
    return;
  }
}

void Unregister(const std::string& path) {
  for (TemporarySlot& slot : temporarySlots) {
    if (slot.used.load() && path == slot.path) slot.used.store(false);
  }
}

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

OutputFile::OutputFile(OutputFile&& other) noexcept
    : path_(std::move(other.path_)),
      temporary_(std::move(other.temporary_)),
      fd_(other.fd_),
      behind_(std::move(other.behind_)),
      flushed_(other.flushed_) {
  other.temporary_.clear();
  other.fd_ = -1;
}

OutputFile& OutputFile::operator=(OutputFile&& other) noexcept {
  if (this != &other) {
    Discard();
    path_ = std::move(other.path_);
    temporary_ = std::move(other.temporary_);
    fd_ = other.fd_;
    behind_ = std::move(other.behind_);
    flushed_ = other.flushed_;
    other.temporary_.clear();
    other.fd_ = -1;
  }
  return *this;
}

void OutputFile::Discard() {
  if (behind_) behind_->Finish();
  behind_.reset();
  if (fd_ >= 0 && !toStandardOutput()) ::close(fd_);
  fd_ = -1;
  if (!temporary_.empty()) {
    ::unlink(temporary_.c_str());
    Unregister(temporary_);
    temporary_.clear();
  }
}

bool OutputFile::Prepare(const std::string& path, std::span<const std::string> inputs, bool force,
                         std::string& error) {
  Discard();
  path_ = path;
  flushed_ = false;
  if (path.empty()) {
    error = "the output has no name";
    return false;
  }
  if (toStandardOutput()) {
    if (::isatty(STDOUT_FILENO)) {
      error = "standard output is a terminal: name an output file with -o, or redirect";
      return false;
    }
    fd_ = STDOUT_FILENO;
    return true;
  }
  for (const std::string& input : inputs) {
    if (SameFile(path, input)) {
      error = SameFileMessage(path, input);
      return false;
    }
  }
  struct stat info {};
  if (::stat(path.c_str(), &info) == 0) {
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
  }
  // The temporary is made now, so that a folder that cannot be written is found before the work.
  const std::filesystem::path target(path);
  const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : ".";
  std::string temporary = (folder / ("." + target.filename().string() + ".XXXXXX")).string();
  InstallSignalCleanUp();
  const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) {
    error = path + ": cannot be written: " + Reason(errno);
    return false;
  }
  fd_ = fd;
  temporary_ = temporary;
  Register(temporary_);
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
  if (failure == 0 && ::rename(temporary_.c_str(), path_.c_str()) != 0) failure = errno;
  if (failure != 0) {
    error = path_ + ": cannot be written: " + Reason(failure);
    Discard();
    return false;
  }
  Unregister(temporary_);
  temporary_.clear();
  return true;
}

bool OutputFile::CommitWrittenElsewhere(std::string& error) {
  if (toStandardOutput()) return true;
  behind_.reset();
  ::close(fd_);
  fd_ = -1;
  if (::rename(temporary_.c_str(), path_.c_str()) != 0) {
    error = path_ + ": cannot be written: " + Reason(errno);
    Discard();
    return false;
  }
  Unregister(temporary_);
  temporary_.clear();
  return true;
}

}  // namespace tools::cli
