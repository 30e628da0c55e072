// What every subcommand shares: -q and -v, -f for those that write, the form of every message
// ("uqarn-tool SUBCOMMAND: FILE: REASON"), the checks of input files before any work, and the
// example at the end of each subcommand's help.
#pragma once

#include <CLI/CLI.hpp>
#include <optional>
#include <string>
#include <vector>

namespace tools::cli {

enum class Verbosity { kQuiet, kNormal, kVerbose };

struct CommonOptions {
  std::string subcommand;  // "make", "apply" ...: the prefix of every message
  bool quiet = false;
  bool verbose = false;
  bool force = false;  // only on subcommands that write
  Verbosity verbosity() const { return quiet ? Verbosity::kQuiet : verbose ? Verbosity::kVerbose : Verbosity::kNormal; }
};

// Adds -q/--quiet and -v/--verbose (and -f/--force when `writes`) to `cmd`, and its help's example.
void AddCommonOptions(CLI::App& cmd, CommonOptions& options, bool writes, const std::string& example);

// Prints "uqarn-tool SUBCOMMAND: MESSAGE" on standard error and returns 1, the status of failed work.
int Fail(const CommonOptions& options, const std::string& message);
// The same for one line that is no failure (a warning, or detail asked for with -v).
void Note(const CommonOptions& options, const std::string& message);

// A usage error found after the command line was parsed (two outputs named, none at all ...):
// reported like CLI11's own, with status 2.
struct UsageError : CLI::ParseError {
  explicit UsageError(const std::string& message) : CLI::ParseError("UsageError", message, 2) {}
};

// The output named by -o or, as older scripts wrote it, by a second positional argument; a usage
// error when both or neither name it.
std::string OneOutput(const std::string& positional, const std::string& option);

// Nothing when every input is a regular file that can be opened for reading ("-" is standard
// input and passes); otherwise the message for the first that is not ("FILE: Is a directory").
std::optional<std::string> CheckInputs(const std::vector<std::string>& inputs);

}  // namespace tools::cli
