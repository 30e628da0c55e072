// Asking for a password with the terminal's echo off; see password_prompt.h.
#include "tools/cli/password_prompt.h"

#include <termios.h>
#include <unistd.h>

#include <cstdio>

namespace tools::cli {

namespace {

std::optional<std::string> ReadLine() {
  std::string line;
  for (;;) {
    char c = 0;
    const ssize_t got = ::read(STDIN_FILENO, &c, 1);  // byte by byte: nothing past the line is taken
    if (got <= 0) return line.empty() ? std::nullopt : std::optional<std::string>(line);
    if (c == '\n') break;
    line.push_back(c);
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

}  // namespace

std::optional<std::string> AskPassword(const std::string& prompt) {
  termios saved {};
  if (::tcgetattr(STDIN_FILENO, &saved) != 0) return ReadLine();
  std::fprintf(stderr, "%s", prompt.c_str());
  std::fflush(stderr);
  termios quiet = saved;
  quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
  quiet.c_lflag |= ECHONL;
  ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
  std::optional<std::string> line = ReadLine();
  ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
  return line;
}

}  // namespace tools::cli
