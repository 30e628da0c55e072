// The progress line on a terminal and the occasional line in a log; see progress_line.h.
#include "tools/cli/progress_line.h"

#include <unistd.h>

#include <cstdio>

namespace tools::cli {

namespace {

// Turns byte counts and step messages into one status text and decides when it may be shown. Start
// sets the clocks, Update and Step drop calls that come too soon, and Show prints and notes the
// time that later calls are measured against. onScreen_ records that a terminal line stands there
// for Clear to wipe; loggedOnce_ separates the wait for a log's first line from the wait between
// lines.
constexpr auto kFirstOnTerminal = std::chrono::milliseconds(500);
constexpr auto kRedrawEvery = std::chrono::milliseconds(100);
constexpr auto kFirstInLog = std::chrono::seconds(5);
constexpr auto kLogEvery = std::chrono::seconds(30);

// Rounds to whole seconds before choosing the form, so 59.6 reads "1 min 00 s". From an hour on
// the seconds are dropped: 3725 gives "1 h 02 min".
std::string DurationText(double seconds) {
  const auto s = static_cast<long long>(seconds + 0.5);
  char text[32];
  if (s >= 3600) std::snprintf(text, sizeof text, "%lld h %02lld min", s / 3600, s / 60 % 60);
  else if (s >= 60) std::snprintf(text, sizeof text, "%lld min %02lld s", s / 60, s % 60);
  else std::snprintf(text, sizeof text, "%lld s", s);
  return text;
}

}  // namespace

std::string SizeText(std::uint64_t bytes) {
  if (bytes < 1024) return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
  const char* units[] = {"KiB", "MiB", "GiB", "TiB"};
  double value = static_cast<double>(bytes) / 1024;
  int unit = 0;
  // Stops at TiB, the last unit, so the index stays inside the table. Decimals shrink as the value
  // grows: 1536 bytes is "1.50 KiB", 10 MiB is "10.0 MiB".
  for (; value >= 1024 && unit < 3; ++unit) value /= 1024;
  char text[32];
  std::snprintf(text, sizeof text, value < 10 ? "%.2f %s" : value < 100 ? "%.1f %s" : "%.0f %s", value, units[unit]);
  return text;
}

ProgressLine::ProgressLine(const CommonOptions& options)
    : enabled_(options.verbosity() != Verbosity::kQuiet),
      terminal_(::isatty(STDERR_FILENO) != 0),
      subcommand_(options.subcommand),
      started_(Clock::now()),
      shown_(started_) {}

ProgressLine::~ProgressLine() { Clear(); }

void ProgressLine::Start(const std::string& what, std::uint64_t total) {
  what_ = what;
  total_ = total;
  // onScreen_ is left alone: a line from earlier work may still stand on the terminal, and Clear
  // must know of it.
  started_ = shown_ = Clock::now();
  loggedOnce_ = false;
}

void ProgressLine::Update(std::uint64_t done, std::uint64_t made) {
  if (!enabled_) return;
  const Clock::time_point now = Clock::now();
  const double elapsed = std::chrono::duration<double>(now - started_).count();
  if (terminal_) {
    if (now - started_ < kFirstOnTerminal || (onScreen_ && now - shown_ < kRedrawEvery)) return;
  } else if (now - started_ < kFirstInLog || (loggedOnce_ && now - shown_ < kLogEvery)) {
    return;
  }
  std::string text = what_ + ": ";
  // This is the average since Start, not the current speed. 50 MiB of 200 MiB after 10 seconds is
  // 5 MiB/s, so the other 150 MiB give "30 s left".
  const double rate = elapsed > 0 ? static_cast<double>(done) / elapsed : 0;
  if (total_ > 0) {
    char percent[16];
    std::snprintf(percent, sizeof percent, "%3d%% ", static_cast<int>(100.0 * static_cast<double>(done) / static_cast<double>(total_)));
    text += percent + SizeText(done) + " of " + SizeText(total_);
  } else {
    text += SizeText(done);
  }
  if (made > 0) text += " read, " + SizeText(made) + " out";
  text += ", " + SizeText(static_cast<std::uint64_t>(rate)) + "/s";
  // If done passed the total, the unsigned subtraction would wrap to a huge number, so the time
  // left is omitted.
  if (total_ > 0 && rate > 0 && done <= total_) {
    text += ", " + DurationText(static_cast<double>(total_ - done) / rate) + " left";
  }
  Show(text);
}

void ProgressLine::Step(const std::string& text, bool frequent) {
  if (!enabled_) return;
  const Clock::time_point now = Clock::now();
  if (frequent && !terminal_ && (now - started_ < kFirstInLog || (loggedOnce_ && now - shown_ < kLogEvery))) return;
  // Other steps in words are few and each may take long: every one is shown, in a log too.
  Show(text);
}

void ProgressLine::Show(const std::string& text) {
  shown_ = Clock::now();
  if (terminal_) {
    // Carriage return, the text, and "erase to the end of the line".
    std::fprintf(stderr, "\r%s\033[K", text.c_str());
    std::fflush(stderr);
    onScreen_ = true;
  } else {
    std::fprintf(stderr, "uqarn-tool %s: %s\n", subcommand_.c_str(), text.c_str());
    loggedOnce_ = true;
  }
}

void ProgressLine::Clear() {
  // onScreen_ is set only on a terminal, so these escape codes never reach a log, and a second
  // call in a row prints nothing.
  if (!onScreen_) return;
  std::fprintf(stderr, "\r\033[K");
  std::fflush(stderr);
  onScreen_ = false;
}

}  // namespace tools::cli
