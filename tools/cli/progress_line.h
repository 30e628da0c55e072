// Progress of long work on standard error, as the usual command-line tools show it.
//
// On a terminal it is one line rewritten in place (percent, bytes, rate, time left), drawn at most
// ten times a second and only once the work has taken half a second, and wiped at the end. When
// standard error is a file or a pipe (a build log), it is a plain line now and then: the first
// after five seconds, then one every thirty, so a quick run writes none. With -q: nothing.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "tools/cli/command_options.h"

namespace tools::cli {

class ProgressLine {
 public:
  explicit ProgressLine(const CommonOptions& options);
  ~ProgressLine();
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  // A new piece of work: `what` names it (a file), `total` its size in bytes (0: not known).
  void Start(const std::string& what, std::uint64_t total);
  // `done` of the total so far; `made`, when not 0, the bytes the work has made of them (a
  // decoder's output), shown beside.
  void Update(std::uint64_t done, std::uint64_t made = 0);
  // A step of work that reports in words rather than bytes. A `frequent` one (a running percentage)
  // goes to a log only as often as Update's lines do.
  void Step(const std::string& text, bool frequent = false);
  // Wipes the line from the terminal; before any other message is printed.
  void Clear();

 private:
  using Clock = std::chrono::steady_clock;
  void Show(const std::string& text);

  bool enabled_;
  bool terminal_;
  std::string subcommand_;
  std::string what_;
  std::uint64_t total_ = 0;
  Clock::time_point started_;
  Clock::time_point shown_;
  bool onScreen_ = false;
  bool loggedOnce_ = false;
};

// "1.5 MiB", "312 bytes": a size for a person.
std::string SizeText(std::uint64_t bytes);

}  // namespace tools::cli
