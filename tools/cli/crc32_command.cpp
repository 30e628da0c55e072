// `uqarn-tool crc32 FILE...`: the CRC-32 of each file, in the layout of the usual checksum tools.
//
// Each line is the checksum as 8 lower-case hex digits, two spaces and the name as given ("-" is
// standard input). Files are read in fixed chunks, so memory stays constant whatever their size. A
// file that cannot be read gets a message naming it on standard error; the others are still
// printed and the status is 1. The checksums are the result, so -q keeps them and drops only the
// progress line.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fs/check_sum.h"
#include "tools/cli/command_options.h"
#include "tools/cli/commands.h"
#include "tools/cli/progress_line.h"

namespace tools::cli {

namespace {

constexpr std::size_t kChunkSize = 256 * 1024;

struct Crc32Options {
  CommonOptions common;
  std::vector<std::string> files;
};

// The CRC-32 of the file at `path`, or the errno value of the failure as a negative number.
std::int64_t FileCrc32(const std::string& path, std::vector<std::uint8_t>& chunk, ProgressLine& progress) {
  const bool standardInput = path == "-";
  const int fd = standardInput ? STDIN_FILENO : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -errno;
  struct stat info {};
  progress.Start(standardInput ? "standard input" : path,
                 ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) ? static_cast<std::uint64_t>(info.st_size) : 0);
  fs::CheckSum sum;
  std::uint32_t crc = sum.CheckSumBlock(nullptr, 0);
  std::uint64_t done = 0;
  int failure = 0;
  for (;;) {
    const ssize_t got = ::read(fd, chunk.data(), chunk.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) failure = errno;
    if (got <= 0) break;
    crc = sum.CheckSumBlock(chunk.data(), static_cast<std::uint32_t>(got));
    done += static_cast<std::uint64_t>(got);
    progress.Update(done);
  }
  progress.Clear();
  if (!standardInput) ::close(fd);
  return failure != 0 ? -static_cast<std::int64_t>(failure) : static_cast<std::int64_t>(crc);
}

int RunCrc32(const Crc32Options& o) {
  std::vector<std::uint8_t> chunk(kChunkSize);
  ProgressLine progress(o.common);
  int status = 0;
  for (const std::string& file : o.files) {
    const std::int64_t result = FileCrc32(file, chunk, progress);
    if (result < 0) {
      status = Fail(o.common, file + ": cannot be read: " + std::strerror(static_cast<int>(-result)));
      continue;
    }
    std::printf("%08x  %s\n", static_cast<unsigned>(result), file.c_str());
  }
  if (std::fflush(stdout) != 0) status = Fail(o.common, std::string("standard output: ") + std::strerror(errno));
  return status;
}

}  // namespace

void AddCrc32Command(CLI::App& app, int& status) {
  auto* cmd = app.add_subcommand("crc32", "Print the CRC-32 of each file, like the usual checksum tools");
  auto o = std::make_shared<Crc32Options>();
  cmd->add_option("FILE", o->files, "Files to checksum (- for standard input)")->required();
  AddCommonOptions(*cmd, o->common, false, "  uqarn-tool crc32 EDIT.EXE EDIT.EXE.new\n  uqarn-tool crc32 - < EDIT.EXE");
  cmd->callback([&status, o] { status = RunCrc32(*o); });
}

}  // namespace tools::cli
