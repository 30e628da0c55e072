// Plays keys to a program on a pseudo-terminal, for tests written in shell:
//   pty_play ROWS COLS SCRIPT PROGRAM [ARGS...]
// The program gets this process's environment. SCRIPT holds one step a line:
//   wait TEXT      until the screen shows TEXT (20 seconds at most)
//   key NAME       enter, tab, backtab, escape, up, down, pageup or pagedown
//   text TEXT      typed as it stands
//   shot FILE      the screen written to FILE
// Exits with the program's status; 90 when a wait runs out (the screen goes to standard error),
// 91 for a bad script or a program that cannot be started.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <string>

#include "tests/tty_e2e/pty_terminal.h"

extern char** environ;

int main(int argc, char** argv) {
  if (argc < 5) {
    std::cerr << "usage: pty_play ROWS COLS SCRIPT PROGRAM [ARGS...]\n";
    return 91;
  }
  std::vector<std::string> args(argv + 4, argv + argc), env;
  for (char** e = environ; *e; ++e) env.emplace_back(*e);
  tests::PtyTerminal terminal(std::stoi(argv[1]), std::stoi(argv[2]));
  std::ifstream script(argv[3]);
  if (!script || !terminal.Start(args, env)) {
    std::cerr << "pty_play: cannot read " << argv[3] << " or start " << args[0] << "\n";
    return 91;
  }
  using Key = tests::PtyTerminal::Key;
  const std::map<std::string, Key> keys = {{"enter", Key::kEnter},   {"tab", Key::kTab},   {"backtab", Key::kBackTab},
                                           {"escape", Key::kEscape}, {"up", Key::kUp},     {"down", Key::kDown},
                                           {"pageup", Key::kPageUp}, {"pagedown", Key::kPageDown}};
  for (std::string line; std::getline(script, line);) {
    if (line.empty() || line[0] == '#') continue;
    const std::size_t space = line.find(' ');
    const std::string verb = line.substr(0, space), rest = space == std::string::npos ? "" : line.substr(space + 1);
    if (verb == "wait") {
      if (!terminal.WaitFor(rest)) {
        std::cerr << "pty_play: the screen never showed \"" << rest << "\":\n" << terminal.Screen();
        return 90;
      }
      terminal.Settle();
    } else if (verb == "key" && keys.count(rest)) {
      terminal.Press(keys.at(rest));
    } else if (verb == "text") {
      terminal.Text(rest);
    } else if (verb == "shot") {
      std::ofstream(rest) << terminal.Screen();
    } else {
      std::cerr << "pty_play: bad step: " << line << "\n";
      return 91;
    }
  }
  const int status = terminal.Wait();
  if (status < 0) std::cerr << "pty_play: the program did not end:\n" << terminal.Screen();
  return status < 0 ? 90 : status;
}
