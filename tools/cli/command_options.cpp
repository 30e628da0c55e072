// The options, messages and input checks that every subcommand shares; see command_options.h.
#include "tools/cli/command_options.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace tools::cli {

// CLI11 keeps references to these fields and fills them while parsing, so options must outlive
// this call; the commands hold it in a shared_ptr that their callback captures.
void AddCommonOptions(CLI::App& cmd, CommonOptions& options, bool writes, const std::string& example) {
  options.subcommand = cmd.get_name();
  cmd.add_flag("-q,--quiet", options.quiet, "Print nothing but errors");
  cmd.add_flag("-v,--verbose", options.verbose, "Print more about the work");
  if (writes) cmd.add_flag("-f,--force", options.force, "Replace an output that already exists");
  cmd.footer("Example:\n" + example + "\n");
}

// Returning the status lets a caller end with it directly, or store it and go on, as crc32 does
// with its remaining files.
int Fail(const CommonOptions& options, const std::string& message) {
  Note(options, message);
  return 1;
}

// Prints whatever the verbosity, so a caller with optional detail tests for it first.
void Note(const CommonOptions& options, const std::string& message) {
  std::fflush(stdout);  // keep the lines in order when both streams go to one place
  std::fprintf(stderr, "uqarn-tool %s: %s\n", options.subcommand.c_str(), message.c_str());
}

std::string OneOutput(const std::string& positional, const std::string& option) {
  if (!positional.empty() && !option.empty()) {
    throw UsageError("the output is named twice (" + positional + " and -o " + option + ")");
  }
  if (positional.empty() && option.empty()) throw UsageError("no output: name it with -o FILE (- for standard output)");
  return option.empty() ? positional : option;
}

std::optional<std::string> CheckInputs(const std::vector<std::string>& inputs) {
  for (const std::string& input : inputs) {
    if (input == "-") continue;
    // O_NONBLOCK keeps the open of a FIFO without a writer from hanging; the S_ISREG test below
    // then refuses it.
    const int fd = ::open(input.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    struct stat info {};
    int error = 0;
    // errno is copied at once because close may overwrite it. Opening a directory read-only
    // succeeds, so EISDIR is set by hand to give the usual words.
    if (fd < 0) error = errno;
    else if (::fstat(fd, &info) != 0) error = errno;
    else if (S_ISDIR(info.st_mode)) error = EISDIR;
    if (fd >= 0) ::close(fd);
    if (error != 0) return input + ": cannot be read: " + std::strerror(error);
    if (!S_ISREG(info.st_mode)) return input + ": cannot be read: not a regular file";
  }
  return std::nullopt;
}

}  // namespace tools::cli
