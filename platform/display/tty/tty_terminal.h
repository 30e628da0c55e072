// The terminal beneath the terminal display: ncurses (linked statically) on standard input and
// output, with the common terminals' entries built in so that no terminfo files are needed.
//
// This header names no ncurses type; everything that includes ncurses lives in tty_terminal.cpp.
#pragma once

#include <chrono>
#include <memory>
#include <optional>

#include "platform/display/tty/tty_canvas.h"

namespace platform::display::tty {

// What the person did.
struct TerminalInput {
  enum class Kind { kKey, kChar, kMouse, kResize } kind = Kind::kKey;
  enum Key {
    kTab, kBackTab, kEnter, kEscape, kUp, kDown, kLeft, kRight, kPageUp, kPageDown, kHome, kEnd, kBackspace,
    kDelete, kOther
  };
  enum Mouse { kClick, kDoubleClick, kWheelUp, kWheelDown };
  int key = kOther;   // kKey
  char32_t ch = 0;    // kChar
  bool alt = false;   // kChar: Alt was held (or Escape came just before)
  int mouse = kClick;  // kMouse
  int row = 0, col = 0;
};

class Terminal {
 public:
  // Opens the terminal for full-screen use; nullptr when standard input and output are not a
  // terminal that can be drawn on.
  static std::unique_ptr<Terminal> Open();
  ~Terminal();
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  int Rows() const;
  int Cols() const;
  bool Unicode() const { return unicode_; }
  // How many colours it has: 0 (none), 8, 16 or 256.
  int Colors() const { return colors_; }

  // Shows the grid (only what changed is sent).
  void Show(const Canvas& canvas);
  // Waits at most timeoutMs (0: only looks) for input.
  std::optional<TerminalInput> Read(int timeoutMs);
  // The terminal went away (the line hung up): nobody can answer any more.
  bool HungUp() const { return hungUp_; }
  // Gives the terminal back as it was (also done at exit and by the destructor).
  void Close();

 private:
  Terminal() = default;
  bool unicode_ = false;
  int colors_ = 0;
  bool open_ = false;
  bool hungUp_ = false;
  int heldError_ = -1;
  struct Press {
    std::chrono::steady_clock::time_point time{};
    int row = -1, col = -1;
  } lastPress_;  // the last click, to tell a double click  // the real standard error while it is held (see tty_terminal.cpp)
};

// Whether standard input and output are terminals and an entry for $TERM (the system's, or one of
// those built in) can address the cursor.
bool TerminalCanBeOpened();

}  // namespace platform::display::tty
