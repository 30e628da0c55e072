// A program run on a pseudo-terminal whose screen is kept by a terminal emulator (libvterm), for
// tests of the terminal display: keys go in as a terminal sends them, the screen comes out as text.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

struct VTerm;
struct VTermScreen;

namespace tests {

class PtyTerminal {
 public:
  PtyTerminal(int rows, int cols);
  ~PtyTerminal();
  PtyTerminal(const PtyTerminal&) = delete;
  PtyTerminal& operator=(const PtyTerminal&) = delete;

  // Starts argv[0] on the terminal's slave side with exactly the environment `env`.
  bool Start(const std::vector<std::string>& argv, const std::vector<std::string>& env);

  // Keys as the terminal sends them in the mode the program asked for.
  void Text(std::string_view utf8);
  enum class Key { kEnter, kTab, kBackTab, kEscape, kUp, kDown, kPageUp, kPageDown };
  void Press(Key key);
  void AltLetter(char letter);
  // The terminal's window changes size (the program gets SIGWINCH).
  void Resize(int rows, int cols);
  // A left click on a cell (0-based), if the program asked for the mouse.
  void Click(int row, int col);

  // Reads what the program wrote until the screen holds `text` (true) or the time is up.
  bool WaitFor(std::string_view text, std::chrono::milliseconds limit = std::chrono::seconds(20));
  // Reads for a while, so that a screen being drawn is complete.
  void Settle(std::chrono::milliseconds quiet = std::chrono::milliseconds(300));
  // The cell where `text` begins on the screen: row, column; -1, -1 when it is not there.
  std::pair<int, int> Find(std::string_view text) const;
  // The screen, one line per row with trailing blanks removed, as UTF-8.
  std::string Screen() const;

  // Whether the terminal's line discipline echoes and edits lines again, as a shell wants it.
  bool LineModesRestored() const;

  // Waits for the program to end: its exit status (128 + the signal when one ended it), -1 when
  // it did not end in time.
  int Wait(std::chrono::milliseconds limit = std::chrono::seconds(20));
  pid_t Pid() const { return pid_; }

 private:
  bool Pump(int timeoutMs);
  void Flush();

  int rows_, cols_;
  VTerm* vterm_ = nullptr;
  VTermScreen* screen_ = nullptr;
  int master_ = -1;
  pid_t pid_ = -1;
  bool ended_ = false;
  int status_ = -1;
};

}  // namespace tests
