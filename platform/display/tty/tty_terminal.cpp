// ncurses on standard input and output.
//
// Debian's static ncurses has no fallback entries compiled in: its _nc_fallback2, which ncurses
// asks when no terminfo file names the terminal, answers nothing. This file defines that function
// itself (so the archive's never gets linked) and answers from the entries built into the program,
// read with ncurses' own reader of compiled entries.
#define NCURSES_INTERNALS 1
#define NCURSES_WIDECHAR 1
#include <curses.h>
#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <termios.h>
#include <term.h>
#include <unistd.h>


#include <chrono>
#include <cstdio>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/display/tty/tty_builtin_entries.h"
#include "platform/display/tty/tty_terminal.h"
#include "platform/host/exit_cleanup.h"

namespace platform::display::tty {
namespace {

struct ReadEntry {
  std::vector<char> bytes;
  TERMTYPE2 type{};
  bool ok = false;
};

const TERMTYPE2* BuiltinTermType(const char* name) {
  static std::map<std::string, ReadEntry> read;
  if (!name) return nullptr;
  const BuiltinEntry* entry = FindBuiltinEntry(name);
  if (!entry) return nullptr;
  auto [found, added] = read.try_emplace(std::string(entry->name));
  ReadEntry& slot = found->second;
  if (added) {
    slot.bytes.assign(entry->bytes, entry->bytes + entry->size);
    slot.ok = _nc_read_termtype(&slot.type, slot.bytes.data(), static_cast<int>(slot.bytes.size())) == 1;  // 1: read
  }
  return slot.ok ? &slot.type : nullptr;
}

Terminal* gOpen = nullptr;

// What a signal handler needs to give the terminal back: its modes from before, the sequences
// that leave the full-screen mode, and where standard error is held. Written before the restorer
// is set, read by it alone.
struct SignalRestore {
  termios modes{};
  bool haveModes = false;
  char leave[512] = {};
  std::size_t leaveSize = 0;
  volatile int heldError = -1;  // the real standard error while fd 2 holds the memory file
};
SignalRestore gRestore;

void AppendLeave(const char* sequence) {
  if (!sequence || sequence == reinterpret_cast<const char*>(-1)) return;
  const std::size_t size = std::strlen(sequence);
  if (gRestore.leaveSize + size >= sizeof gRestore.leave) return;
  std::memcpy(gRestore.leave + gRestore.leaveSize, sequence, size);
  gRestore.leaveSize += size;
}

void CopyHeldError(int held, int to) {
  char buffer[4096];
  for (off_t at = 0;;) {
    const ssize_t n = pread(held, buffer, sizeof buffer, at);
    if (n <= 0) return;
    for (ssize_t done = 0; done < n;) {
      const ssize_t written = write(to, buffer + done, static_cast<std::size_t>(n - done));
      if (written <= 0) return;
      done += written;
    }
    at += n;
  }
}

// On a signal that ends the program: plain system calls only.
void RestoreOnSignal() {
  if (!gOpen) return;
  if (gRestore.leaveSize > 0) (void)!write(STDOUT_FILENO, gRestore.leave, gRestore.leaveSize);
  if (gRestore.haveModes) tcsetattr(STDIN_FILENO, TCSANOW, &gRestore.modes);
  if (const int saved = gRestore.heldError; saved >= 0) {
    gRestore.heldError = -1;
    CopyHeldError(STDERR_FILENO, saved);
    dup2(saved, STDERR_FILENO);
  }
}

void CloseAtExit() {
  if (gOpen) gOpen->Close();
}

bool Usable(const char* capability) {
  const char* value = tigetstr(capability);
  return value != nullptr && value != reinterpret_cast<const char*>(-1);
}

// Colour of the grid as the terminal's colour number.
int Channel(int rgb, int shift) { return rgb >> shift & 0xFF; }

int Distance(int a, int r, int g, int b) {
  const int dr = Channel(a, 16) - r, dg = Channel(a, 8) - g, db = Channel(a, 0) - b;
  return dr * dr + dg * dg + db * db;
}

constexpr int kBasic[16] = {0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0xC0C0C0,
                            0x808080, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};

int NearestBasic(int rgb, int count) {
  int best = 0;
  for (int i = 1; i < count; ++i) {
    if (Distance(kBasic[i], Channel(rgb, 16), Channel(rgb, 8), Channel(rgb, 0)) <
        Distance(kBasic[best], Channel(rgb, 16), Channel(rgb, 8), Channel(rgb, 0))) {
      best = i;
    }
  }
  return best;
}

int Nearest256(int rgb) {
  static constexpr int kLevels[6] = {0, 95, 135, 175, 215, 255};
  const int r = Channel(rgb, 16), g = Channel(rgb, 8), b = Channel(rgb, 0);
  auto level = [](int v) {
    int best = 0;
    for (int i = 1; i < 6; ++i) {
      if (std::abs(kLevels[i] - v) < std::abs(kLevels[best] - v)) best = i;
    }
    return best;
  };
  const int lr = level(r), lg = level(g), lb = level(b);
  const int cube = kLevels[lr] << 16 | kLevels[lg] << 8 | kLevels[lb];
  const int grey = std::min(23, std::max(0, ((r + g + b) / 3 - 8 + 5) / 10));
  const int greyValue = 8 + grey * 10;
  const int greyRgb = greyValue << 16 | greyValue << 8 | greyValue;
  if (Distance(greyRgb, r, g, b) < Distance(cube, r, g, b)) return 232 + grey;
  return 16 + 36 * lr + 6 * lg + lb;
}

// While the screen is ours, what the program writes to standard error on the same terminal would
// land in the middle of a dialog, and with the alternate screen it would go when the screen is
// given back. It is kept in memory meanwhile and written out once the terminal is restored.
int HoldStandardError() {
  struct stat out {}, err {};
  if (!isatty(STDERR_FILENO) || fstat(STDOUT_FILENO, &out) != 0 || fstat(STDERR_FILENO, &err) != 0 ||
      out.st_rdev != err.st_rdev) {
    return -1;
  }
  const int held = memfd_create("uqarn-stderr", MFD_CLOEXEC);
  if (held < 0) return -1;
  const int saved = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
  if (saved < 0 || dup2(held, STDERR_FILENO) < 0) {
    if (saved >= 0) close(saved);
    close(held);
    return -1;
  }
  close(held);
  return saved;
}

void ReleaseStandardError(int saved) {
  if (saved < 0) return;
  std::fflush(stderr);
  const int held = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
  dup2(saved, STDERR_FILENO);
  close(saved);
  if (held < 0) return;
  CopyHeldError(held, STDERR_FILENO);
  close(held);
}

bool Dark(int rgb) { return Channel(rgb, 16) * 3 + Channel(rgb, 8) * 6 + Channel(rgb, 0) < 100 * 10; }

}  // namespace

bool TerminalCanBeOpened() {
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) return false;
  const char* name = std::getenv("TERM");
  if (!name || !*name) return false;
  if (gOpen) return true;
  int error = 0;
  if (setupterm(name, STDOUT_FILENO, &error) != OK) return false;
  const bool addressable = Usable("cup");
  del_curterm(cur_term);
  return addressable;
}

std::unique_ptr<Terminal> Terminal::Open() {
  if (!TerminalCanBeOpened() || gOpen) return nullptr;
  std::setlocale(LC_CTYPE, "");
  std::unique_ptr<Terminal> terminal(new Terminal());
  terminal->unicode_ = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
  gRestore.haveModes = tcgetattr(STDIN_FILENO, &gRestore.modes) == 0;
  // Our handlers of SIGINT, SIGTERM, SIGHUP and SIGQUIT give the terminal back (and remove the
  // staging directory); set before newterm, so that ncurses keeps its own out of the way.
  host::SetSignalRestorer(RestoreOnSignal);
  if (!newterm(nullptr, stdout, stdin)) return nullptr;
  terminal->open_ = true;
  terminal->heldError_ = HoldStandardError();
  gRestore.heldError = terminal->heldError_;
  static bool registered = false;
  if (!registered) {
    registered = true;
    std::atexit(CloseAtExit);
  }
  cbreak();
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  keypad(stdscr, TRUE);
  set_escdelay(40);
  curs_set(0);
  mouseinterval(0);
  mousemask(BUTTON1_PRESSED | BUTTON4_PRESSED | BUTTON5_PRESSED, nullptr);
  if (has_colors()) {
    start_color();
    use_default_colors();
    terminal->colors_ = COLORS >= 256 ? 256 : COLORS >= 16 ? 16 : COLORS >= 8 ? 8 : 0;
  }
  gRestore.leaveSize = 0;
  if (has_mouse()) AppendLeave("\033[?1000l");
  AppendLeave(tigetstr("sgr0"));
  AppendLeave(tigetstr("cnorm"));
  AppendLeave(tigetstr("rmkx"));
  AppendLeave(tigetstr("rmcup"));
  gOpen = terminal.get();
  return terminal;
}

Terminal::~Terminal() { Close(); }

void Terminal::Close() {
  if (!open_) return;
  open_ = false;
  curs_set(1);
  endwin();
  gRestore.heldError = -1;
  ReleaseStandardError(heldError_);
  heldError_ = -1;
  if (gOpen == this) gOpen = nullptr;
}

int Terminal::Rows() const { return LINES; }
int Terminal::Cols() const { return COLS; }

void Terminal::Show(const Canvas& canvas) {
  if (!open_) return;
  auto color = [&](int rgb) {
    if (rgb == kDefaultColor) return -1;
    if (colors_ == 256) return Nearest256(rgb);
    return NearestBasic(rgb, colors_);
  };
  for (int r = 0; r < canvas.Rows() && r < LINES; ++r) {
    for (int c = 0; c < canvas.Cols() && c < COLS; ++c) {
      const Cell& cell = canvas.At(r, c);
      attr_t attrs = A_NORMAL;
      if (cell.style.bold) attrs |= A_BOLD;
      if (cell.style.underline) attrs |= A_UNDERLINE;
      int pair = 0;
      if (colors_ > 0) {
        pair = alloc_pair(color(cell.style.fg), color(cell.style.bg));
        if (pair < 0) pair = 0;
      } else if (cell.style.bg != kDefaultColor && Dark(cell.style.bg)) {
        attrs |= A_REVERSE;
      }
      wchar_t text[2] = {static_cast<wchar_t>(cell.ch), 0};
      cchar_t shown;
      setcchar(&shown, text, attrs, 0, &pair);
      // The last cell of the screen scrolls some terminals when written: it stays as it is.
      if (r == LINES - 1 && c == COLS - 1) {
        mvins_wch(r, c, &shown);
      } else {
        mvadd_wch(r, c, &shown);
      }
    }
  }
  wnoutrefresh(stdscr);
  doupdate();
}

std::optional<TerminalInput> Terminal::Read(int timeoutMs) {
  if (!open_) return std::nullopt;
  timeout(timeoutMs);
  wint_t ch = 0;
  const int kind = get_wch(&ch);
  if (kind == ERR) {
    pollfd in{STDIN_FILENO, POLLIN, 0};
    if (::poll(&in, 1, 0) > 0 && (in.revents & (POLLHUP | POLLERR | POLLNVAL))) hungUp_ = true;
    return std::nullopt;
  }
  TerminalInput input;
  if (kind == KEY_CODE_YES) {
    switch (ch) {
      case KEY_RESIZE: input.kind = TerminalInput::Kind::kResize; return input;
      case KEY_MOUSE: {
        MEVENT event{};
        if (getmouse(&event) != OK) return std::nullopt;
        input.kind = TerminalInput::Kind::kMouse;
        input.row = event.y;
        input.col = event.x;
        if (event.bstate & BUTTON4_PRESSED) {
          input.mouse = TerminalInput::kWheelUp;
        } else if (event.bstate & BUTTON5_PRESSED) {
          input.mouse = TerminalInput::kWheelDown;
        } else {
          // Two presses on one cell within 400 ms are a double click.
          const auto now = std::chrono::steady_clock::now();
          const bool twice = event.y == lastPress_.row && event.x == lastPress_.col &&
                             now - lastPress_.time < std::chrono::milliseconds(400);
          input.mouse = twice ? TerminalInput::kDoubleClick : TerminalInput::kClick;
          lastPress_ = {twice ? std::chrono::steady_clock::time_point{} : now, event.y, event.x};
        }
        return input;
      }
      case KEY_BTAB: input.key = TerminalInput::kBackTab; break;
      case KEY_ENTER: input.key = TerminalInput::kEnter; break;
      case KEY_UP: input.key = TerminalInput::kUp; break;
      case KEY_DOWN: input.key = TerminalInput::kDown; break;
      case KEY_LEFT: input.key = TerminalInput::kLeft; break;
      case KEY_RIGHT: input.key = TerminalInput::kRight; break;
      case KEY_PPAGE: input.key = TerminalInput::kPageUp; break;
      case KEY_NPAGE: input.key = TerminalInput::kPageDown; break;
      case KEY_HOME: input.key = TerminalInput::kHome; break;
      case KEY_END: input.key = TerminalInput::kEnd; break;
      case KEY_BACKSPACE: input.key = TerminalInput::kBackspace; break;
      case KEY_DC: input.key = TerminalInput::kDelete; break;
      default: return std::nullopt;
    }
    return input;
  }
  switch (ch) {
    case L'\t': input.key = TerminalInput::kTab; return input;
    case L'\r':
    case L'\n': input.key = TerminalInput::kEnter; return input;
    case 0x7F:
    case 0x08: input.key = TerminalInput::kBackspace; return input;
    case 0x1B: {
      // Escape alone, or Alt: the terminal sends Escape and then the key.
      timeout(0);
      wint_t next = 0;
      if (get_wch(&next) == OK && next >= 0x20 && next != 0x7F) {
        input.kind = TerminalInput::Kind::kChar;
        input.ch = static_cast<char32_t>(next);
        input.alt = true;
        return input;
      }
      input.key = TerminalInput::kEscape;
      return input;
    }
    default:
      if (ch < 0x20) return std::nullopt;
      input.kind = TerminalInput::Kind::kChar;
      input.ch = static_cast<char32_t>(ch);
      return input;
  }
}

}  // namespace platform::display::tty

// ncurses asks this when no terminfo file describes the terminal (see the top of the file).
extern "C" const TERMTYPE2* _nc_fallback2(const char* name) { return platform::display::tty::BuiltinTermType(name); }
extern "C" const TERMTYPE* _nc_fallback(const char* /*name*/) { return nullptr; }
