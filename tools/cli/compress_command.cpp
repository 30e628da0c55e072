// `uqarn-tool compress IN OUT`: writes IN as one raw compressed stream (no header, no length) to
// OUT with our encoder (tools/encoder). The container that carries the stream records its length.
// OUT appears only complete: it is written under a temporary name beside it and renamed.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "tools/cli/commands.h"
#include "tools/encoder/compress.h"

namespace tools::cli {

namespace {

// Reads the whole file at `path` into `data`; false with errno set.
bool ReadWhole(const std::string& path, std::vector<std::uint8_t>& data) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  std::uint8_t chunk[1 << 16];
  for (;;) {
    const ssize_t got = ::read(fd, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      const int error = errno;
      ::close(fd);
      errno = error;
      return false;
    }
    if (got == 0) break;
    data.insert(data.end(), chunk, chunk + got);
  }
  ::close(fd);
  return true;
}

// Writes `data` to `path` through a temporary file in the same folder; false with errno set.
bool WriteWhole(const std::string& path, const std::vector<std::uint8_t>& data) {
  std::string temporary = path + ".XXXXXX";
  const int fd = ::mkstemp(temporary.data());
  if (fd < 0) return false;
  std::size_t done = 0;
  int error = 0;
  while (done < data.size() && error == 0) {
    const ssize_t put = ::write(fd, data.data() + done, data.size() - done);
    if (put > 0) {
      done += static_cast<std::size_t>(put);
    } else if (put == 0 || errno != EINTR) {
      error = put == 0 ? EIO : errno;
    }
  }
  if (error == 0 && ::fchmod(fd, 0644) != 0) error = errno;
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error == 0 && ::rename(temporary.c_str(), path.c_str()) != 0) error = errno;
  if (error != 0) {
    ::unlink(temporary.c_str());
    errno = error;
    return false;
  }
  return true;
}

int RunCompress(const std::string& input, const std::string& output) {
  std::vector<std::uint8_t> data;
  if (!ReadWhole(input, data)) {
    std::fprintf(stderr, "uqarn-tool compress: %s: %s\n", input.c_str(), std::strerror(errno));
    return 1;
  }
  if (data.size() > 0x7FFFFFFFu) {
    std::fprintf(stderr, "uqarn-tool compress: %s: larger than a stream's 32-bit length\n", input.c_str());
    return 1;
  }
  if (!WriteWhole(output, encoder::Compress(data))) {
    std::fprintf(stderr, "uqarn-tool compress: %s: %s\n", output.c_str(), std::strerror(errno));
    return 1;
  }
  return 0;
}

}  // namespace

void AddCompressCommand(CLI::App& app, int& status) {
  auto* cmd = app.add_subcommand("compress", "Compress a file into one raw stream of the update's compressed format");
  auto files = std::make_shared<std::pair<std::string, std::string>>();
  cmd->add_option("IN", files->first, "File to compress")->required();
  cmd->add_option("OUT", files->second, "Stream to write")->required();
  cmd->callback([&status, files] { status = RunCompress(files->first, files->second); });
}

}  // namespace tools::cli
