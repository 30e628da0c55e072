// `uqarn-tool crc32 FILE...`: the CRC-32 of each file, in the layout of the usual checksum tools.
//
// Each line is the checksum as 8 lower-case hex digits, two spaces and the name as given. Files are
// read in fixed chunks, so memory stays constant whatever their size. A file that cannot be read
// gets a message naming it on standard error; the others are still printed and the status is 1.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fs/check_sum.h"
#include "tools/cli/commands.h"

namespace tools::cli {

namespace {

constexpr std::size_t kChunkSize = 256 * 1024;

// The CRC-32 of the file at `path`, or the errno value of the failure as a negative number.
std::int64_t FileCrc32(const std::string& path, std::vector<std::uint8_t>& chunk) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    return -errno;
  }
  fs::CheckSum sum;
  std::uint32_t crc = sum.CheckSumBlock(nullptr, 0);
  for (;;) {
    const ssize_t got = ::read(fd, chunk.data(), chunk.size());
    if (got < 0 && errno == EINTR) {
      continue;
    }
    if (got < 0) {
      const int error = errno;
      ::close(fd);
      return -error;
    }
    if (got == 0) {
      break;
    }
    crc = sum.CheckSumBlock(chunk.data(), static_cast<std::uint32_t>(got));
  }
  ::close(fd);
  return crc;
}

int RunCrc32(const std::vector<std::string>& files) {
  std::vector<std::uint8_t> chunk(kChunkSize);
  int status = 0;
  for (const std::string& file : files) {
    const std::int64_t result = FileCrc32(file, chunk);
    if (result < 0) {
      std::fflush(stdout);  // keep the lines in order when both streams go to one place
      std::fprintf(stderr, "uqarn-tool crc32: %s: %s\n", file.c_str(),
                   std::strerror(static_cast<int>(-result)));
      status = 1;
      continue;
    }
    std::printf("%08x  %s\n", static_cast<unsigned>(result), file.c_str());
  }
  std::fflush(stdout);
  return status;
}

}  // namespace

void AddCrc32Command(CLI::App& app, int& status) {
  auto* cmd =
      app.add_subcommand("crc32", "Print the CRC-32 of each file, like the usual checksum tools");
  auto files = std::make_shared<std::vector<std::string>>();
  cmd->add_option("FILE", *files, "Files to checksum")->required();
  cmd->callback([&status, files] { status = RunCrc32(*files); });
}

}  // namespace tools::cli
