// A program on a pseudo-terminal, its screen kept by libvterm.
#include "tests/tty_e2e/pty_terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vterm.h>

#include "platform/display/tty/tty_canvas.h"

namespace tests {
namespace {

// Runs a child program on a pseudo-terminal and keeps what it draws in a libvterm screen that
// tests read as text. Pump carries bytes from the master side into the emulator; key and mouse
// calls make the emulator produce bytes, which Output writes back to the master. Nothing reads in
// the background, so new output reaches the screen only while WaitFor, Settle or Wait is pumping.
// Start has to come before input and waiting, and Wait reaps the child once and remembers its
// status.
void WriteAll(int fd, const char* bytes, std::size_t size) {
  while (size > 0) {
    const ssize_t n = write(fd, bytes, size);
    if (n <= 0) return;
    bytes += n;
    size -= static_cast<std::size_t>(n);
  }
}

void Output(const char* bytes, std::size_t size, void* user) { WriteAll(*static_cast<int*>(user), bytes, size); }

}  // namespace

PtyTerminal::PtyTerminal(int rows, int cols) : rows_(rows), cols_(cols) {
  vterm_ = vterm_new(rows, cols);
  vterm_set_utf8(vterm_, 1);
  screen_ = vterm_obtain_screen(vterm_);
  // Gives full-screen programs a buffer of their own, so that leaving it brings back the text
  // shown before.
  vterm_screen_enable_altscreen(screen_, 1);
  vterm_screen_reset(screen_, 1);
  // The callback gets the address of master_, not its value, because Start opens the descriptor
  // later; the object must stay where it is.
  vterm_output_set_callback(vterm_, Output, &master_);
}

PtyTerminal::~PtyTerminal() {
  if (pid_ > 0 && !ended_) {
    // A test may stop while the program still runs, so it is killed and reaped here; ended_ keeps
    // a pid that Wait has already reaped from being signalled.
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (master_ >= 0) close(master_);
  vterm_free(vterm_);
}

bool PtyTerminal::Start(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows_);
  size.ws_col = static_cast<unsigned short>(cols_);
  std::vector<char*> args, vars;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  for (const std::string& v : env) vars.push_back(const_cast<char*>(v.c_str()));
  vars.push_back(nullptr);
  pid_ = forkpty(&master_, nullptr, nullptr, &size);
  if (pid_ < 0) return false;
  if (pid_ == 0) {
    execve(args[0], args.data(), vars.data());
    // A failed exec shows up as status 127 from Wait, not as false from Start; _exit skips the
    // exit handlers copied from the test process.
    _exit(127);
  }
  // Without this the read loop in Pump would block once the output is drained.
  fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
  return true;
}

bool PtyTerminal::Pump(int timeoutMs) {
  pollfd fd{master_, POLLIN, 0};
  if (poll(&fd, 1, timeoutMs) <= 0) return false;
  char buffer[8192];
  bool read = false;
  for (;;) {
    const ssize_t n = ::read(master_, buffer, sizeof buffer);
    if (n <= 0) break;
    vterm_input_write(vterm_, buffer, static_cast<std::size_t>(n));
    read = true;
  }
  return read;
}

void PtyTerminal::Flush() { vterm_screen_flush_damage(screen_); }

void PtyTerminal::Text(std::string_view utf8) { WriteAll(master_, utf8.data(), utf8.size()); }

void PtyTerminal::Press(Key key) {
  switch (key) {
    case Key::kEnter: vterm_keyboard_key(vterm_, VTERM_KEY_ENTER, VTERM_MOD_NONE); break;
    case Key::kTab: vterm_keyboard_key(vterm_, VTERM_KEY_TAB, VTERM_MOD_NONE); break;
    case Key::kBackTab: vterm_keyboard_key(vterm_, VTERM_KEY_TAB, VTERM_MOD_SHIFT); break;
    case Key::kEscape: vterm_keyboard_key(vterm_, VTERM_KEY_ESCAPE, VTERM_MOD_NONE); break;
    case Key::kUp: vterm_keyboard_key(vterm_, VTERM_KEY_UP, VTERM_MOD_NONE); break;
    case Key::kDown: vterm_keyboard_key(vterm_, VTERM_KEY_DOWN, VTERM_MOD_NONE); break;
    case Key::kPageUp: vterm_keyboard_key(vterm_, VTERM_KEY_PAGEUP, VTERM_MOD_NONE); break;
    case Key::kPageDown: vterm_keyboard_key(vterm_, VTERM_KEY_PAGEDOWN, VTERM_MOD_NONE); break;
  }
}

void PtyTerminal::AltLetter(char letter) { vterm_keyboard_unichar(vterm_, static_cast<unsigned char>(letter), VTERM_MOD_ALT); }

void PtyTerminal::Resize(int rows, int cols) {
  rows_ = rows;
  cols_ = cols;
  // The emulator is resized before the program is told, so that the redraw lands in a grid of the
  // new size.
  vterm_set_size(vterm_, rows, cols);
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(cols);
  ioctl(master_, TIOCSWINSZ, &size);
}

void PtyTerminal::Click(int row, int col) {
  vterm_mouse_move(vterm_, row, col, VTERM_MOD_NONE);
  vterm_mouse_button(vterm_, 1, true, VTERM_MOD_NONE);
  vterm_mouse_button(vterm_, 1, false, VTERM_MOD_NONE);
}

bool PtyTerminal::WaitFor(std::string_view text, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  for (;;) {
    Flush();
    // Looked at before the first read, so text that is already on the screen counts at once.
    if (Screen().find(text) != std::string::npos) return true;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    Pump(static_cast<int>(std::min<long>(left.count(), 100)));
  }
}

void PtyTerminal::Settle(std::chrono::milliseconds quiet) {
  // Any data starts the quiet time afresh, so there is no upper limit while the program keeps
  // writing.
  while (Pump(static_cast<int>(quiet.count()))) {
  }
  Flush();
}

std::string PtyTerminal::Screen() const {
  std::string text;
  for (int row = 0; row < rows_; ++row) {
    std::string line;
    for (int col = 0; col < cols_; ++col) {
      VTermScreenCell cell{};
      vterm_screen_get_cell(screen_, VTermPos{row, col}, &cell);
      if (cell.chars[0] == 0) {
        if (cell.width == 0) continue;  // the second half of a wide character
        line += ' ';
      } else {
        std::u32string chars;
        for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i] != 0; ++i) chars += static_cast<char32_t>(cell.chars[i]);
        line += platform::display::tty::ToUtf8(chars);
      }
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    text += line;
    // A blank row still gives its newline, which lets Find count rows by newlines.
    text += '\n';
  }
  return text;
}

std::pair<int, int> PtyTerminal::Find(std::string_view text) const {
  const std::string screen = Screen();
  const std::size_t at = screen.find(text);
  if (at == std::string::npos) return {-1, -1};
  int row = 0, col = 0;
  // Columns are counted by skipping UTF-8 continuation bytes: ▀ is E2 96 80, three bytes but one
  // column.
  for (std::size_t i = 0; i < at; ++i) {
    const auto byte = static_cast<unsigned char>(screen[i]);
    if (byte == '\n') {
      ++row;
      col = 0;
    } else if ((byte & 0xC0) != 0x80) {
      ++col;  // each character takes one cell here
    }
  }
  return {row, col};
}

bool PtyTerminal::LineModesRestored() const {
  termios modes{};
  return tcgetattr(master_, &modes) == 0 && (modes.c_lflag & ECHO) && (modes.c_lflag & ICANON);
}

int PtyTerminal::Wait(std::chrono::milliseconds limit) {
  if (ended_) return status_;
  const auto end = std::chrono::steady_clock::now() + limit;
  // Output is pumped between the checks, since a program facing a full terminal buffer would block
  // in its write and not end.
  while (std::chrono::steady_clock::now() < end) {
    int wstatus = 0;
    if (waitpid(pid_, &wstatus, WNOHANG) == pid_) {
      ended_ = true;
      // An exit with 1 gives 1; death by SIGINT, signal 2, gives 130.
      status_ = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : WIFSIGNALED(wstatus) ? 128 + WTERMSIG(wstatus) : -1;
      // Reads what the program wrote just before it ended, so that Screen shows its last words.
      Settle(std::chrono::milliseconds(50));
      return status_;
    }
    Pump(50);
  }
  return -1;
}

}  // namespace tests
