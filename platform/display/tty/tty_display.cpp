// The terminal display: the window system's state drawn on the grid whenever something changed and
// the program looks for input, and keys and clicks turned into queued messages.
//
// Keys go to the control that has the window system's focus (or the dialog), as WM_KEYDOWN, so that
// the dialog manager decides what they mean; what it has no key for is done here: Shift-Tab (the
// key carries the shift), the underlined letters (a click on their button), the readme's scrolling
// (kept by the display, as the toolkit's edit keeps its own).
#include "platform/display/tty/tty_display.h"

#include <chrono>
#include <set>

#include "platform/display/tty/tty_overlay.h"
#include "platform/display/tty/tty_render.h"
#include "platform/display/tty/tty_terminal.h"
#include "platform/user/controls.h"
#include "platform/user/message_queue.h"
#include "platform/user/window.h"
#include "platform/user/window_styles.h"

namespace platform::display::tty {
namespace {

using namespace platform::user;
using Clock = std::chrono::steady_clock;

// The model's base units of the dialog font: a cell is that many pixels.
constexpr int kCellWidth = 6, kCellHeight = 13;

RenderOptions OptionsFor(const Terminal& terminal) {
  RenderOptions options;
  options.glyphs = terminal.Unicode() ? Glyphs::Unicode() : Glyphs::Ascii();
  options.colors = terminal.Colors();
  return options;
}

class TtyDisplay final : public DisplayBackend {
 public:
  explicit TtyDisplay(std::unique_ptr<Terminal> terminal)
      : terminal_(std::move(terminal)), renderer_(OptionsFor(*terminal_)) {}

  std::string_view Name() const override { return "tty"; }
  gdi::SIZE ScreenSize() const override { return {terminal_->Cols() * kCellWidth, terminal_->Rows() * kCellHeight}; }

  int ShowMessageBox(const MessageBoxRequest& request) override {
    MessageBoxOverlay box(request);
    RunOverlay(box);
    return box.Result();
  }

  FileDialogAnswer ShowFileDialog(const FileDialogRequest& request) override {
    FileDialogOverlay dialog(request);
    RunOverlay(dialog);
    return dialog.Answer();
  }

  void WindowCreated(HWND /*window*/) override { dirty_ = true; }
  void WindowChanged(HWND /*window*/, WindowChange /*what*/) override { dirty_ = true; }
  void WindowDestroyed(HWND window) override {
    renderer_.Forget(window);
    dismissed_.erase(static_cast<std::uint16_t>(window));
    dirty_ = true;
  }

  void Drawn(HWND window, const gdi::DrawOp& op) override {
    dirty_ = true;
    // A picture the terminal cannot show (it has fewer than 256 colours): the dialog that shows it
    // is passed over.
    if (op.kind == gdi::DrawKind::kImage && !(renderer_.Options().colors >= 256 && renderer_.Options().glyphs.unicode)) {
      PassOver(window);
    }
  }

  // Drawing outside a paint message (the progress bar while the rebuild runs) is shown at once.
  void Flush() override { Refresh(true); }

  // One input at a time: what a key means depends on where the focus is, and the focus moves only
  // when the program has taken the message of the key before.
  void Poll() override {
    Refresh(false);
    if (const std::optional<TerminalInput> input = terminal_->Read(0)) Handle(*input);
  }

  void WaitForInput(HWND modal) override {
    if (terminal_->HungUp()) {
      DisplayBackend::WaitForInput(modal);
      return;
    }
    Refresh(true);
    if (const std::optional<TerminalInput> input = terminal_->Read(200)) Handle(*input);
  }

 private:
  void Draw(Canvas& canvas) {
    drawn_ = renderer_.Draw(canvas);
    for (HWND window : renderer_.PassedOver()) PassOver(window);
  }

  // A dialog that cannot be shown is answered as if the person had pressed its default button.
  void PassOver(HWND window) {
    const Window* w = FindWindow(window);
    if (!w || w->windowClass != WindowClass::kDialog || !dismissed_.insert(static_cast<std::uint16_t>(window)).second) return;
    for (HWND child : w->children) {
      if (IsDefaultPushButton(child)) PostMessage(child, BM_CLICK);
    }
  }

  void Refresh(bool now) {
    if (!dirty_) return;
    const Clock::time_point time = Clock::now();
    // While the program works, a few pictures a second are enough.
    if (!now && time - lastShown_ < std::chrono::milliseconds(40)) return;
    Canvas canvas(terminal_->Rows(), terminal_->Cols());
    Draw(canvas);
    terminal_->Show(canvas);
    lastShown_ = time;
    dirty_ = false;
  }

  void RunOverlay(Overlay& overlay) {
    for (;;) {
      if (terminal_->HungUp()) {
        overlay.GiveUp();
        break;
      }
      Canvas canvas(terminal_->Rows(), terminal_->Cols());
      Draw(canvas);
      const bool fits = drawn_ && overlay.Draw(canvas, renderer_.Options());
      terminal_->Show(canvas);
      const std::optional<TerminalInput> input = terminal_->Read(500);
      if (!input) continue;
      if (!fits && !(input->kind == TerminalInput::Kind::kKey && input->key == TerminalInput::kEscape)) continue;
      if (overlay.Handle(*input)) break;
    }
    dirty_ = true;
    Refresh(true);
  }

  // The dialog that takes input: the topmost one shown.
  static HWND ActiveDialog() {
    HWND active = kNoWindow;
    for (HWND window : TopLevelWindows()) {
      const Window* w = FindWindow(window);
      if (w && w->visible && w->enabled && w->windowClass == WindowClass::kDialog) active = window;
    }
    return active;
  }

  static HWND VisibleChild(HWND dialog, WindowClass kind) {
    const Window* d = FindWindow(dialog);
    for (HWND child : d->children) {
      const Window* c = FindWindow(child);
      if (c && c->visible && c->windowClass == kind) return child;
    }
    return kNoWindow;
  }

  void Key(HWND dialog, WPARAM key, LPARAM flags = 0) {
    const HWND focus = GetFocus();
    PostMessage(IsChild(dialog, focus) ? focus : dialog, WM_KEYDOWN, key, flags);
  }

  void Handle(const TerminalInput& input) {
    if (input.kind == TerminalInput::Kind::kResize) {
      dirty_ = true;
      return;
    }
    const HWND dialog = ActiveDialog();
    if (dialog == kNoWindow) return;
    if (!drawn_) {
      // The screen says it is too small; Escape still cancels.
      if (input.kind == TerminalInput::Kind::kKey && input.key == TerminalInput::kEscape) Key(dialog, VK_ESCAPE);
      return;
    }
    const HWND focus = GetFocus();
    const Window* f = IsChild(dialog, focus) ? FindWindow(focus) : nullptr;
    const bool inList = f && f->windowClass == WindowClass::kListBox;
    const HWND edit = VisibleChild(dialog, WindowClass::kEdit);
    switch (input.kind) {
      case TerminalInput::Kind::kKey:
        switch (input.key) {
          case TerminalInput::kTab: Key(dialog, VK_TAB); return;
          case TerminalInput::kBackTab: Key(dialog, VK_TAB, kKeyShifted); return;
          case TerminalInput::kEnter: Key(dialog, VK_RETURN); return;
          case TerminalInput::kEscape: Key(dialog, VK_ESCAPE); return;
          case TerminalInput::kLeft: Key(dialog, VK_TAB, kKeyShifted); return;
          case TerminalInput::kRight: Key(dialog, VK_TAB); return;
          case TerminalInput::kUp:
          case TerminalInput::kDown:
          case TerminalInput::kPageUp:
          case TerminalInput::kPageDown:
          case TerminalInput::kHome:
          case TerminalInput::kEnd: Move(dialog, input.key, inList, edit); return;
          default: return;
        }
      case TerminalInput::Kind::kChar: {
        if (input.ch == U' ') {
          Key(dialog, VK_SPACE);
          return;
        }
        // The underlined letter of a button, with Alt or without.
        char32_t ch = input.ch;
        if (ch >= U'A' && ch <= U'Z') ch |= 0x20;
        for (HWND child : FindWindow(dialog)->children) {
          const Window* c = FindWindow(child);
          if (c && c->visible && c->enabled && c->windowClass == WindowClass::kButton && MnemonicOf(c->text) == ch) {
            PostMessage(child, BM_CLICK);
            return;
          }
        }
        return;
      }
      case TerminalInput::Kind::kMouse: Click(input); return;
      default: return;
    }
  }

  void Move(HWND dialog, int key, bool inList, HWND edit) {
    static constexpr WPARAM kKeys[] = {VK_UP, VK_DOWN, VK_PRIOR, VK_NEXT, VK_HOME, VK_END};
    const WPARAM vk = kKeys[key - TerminalInput::kUp - (key >= TerminalInput::kPageUp ? 2 : 0)];
    if (inList) {
      Key(dialog, vk);
      return;
    }
    if (edit != kNoWindow) {
      const int page = std::max(1, renderer_.EditPage(edit) - 1);
      switch (key) {
        case TerminalInput::kUp: renderer_.ScrollEdit(edit, -1); break;
        case TerminalInput::kDown: renderer_.ScrollEdit(edit, 1); break;
        case TerminalInput::kPageUp: renderer_.ScrollEdit(edit, -page); break;
        case TerminalInput::kPageDown: renderer_.ScrollEdit(edit, page); break;
        case TerminalInput::kHome: renderer_.ScrollEdit(edit, -(1 << 24)); break;
        default: renderer_.ScrollEdit(edit, 1 << 24); break;
      }
      dirty_ = true;
      return;
    }
    if (key == TerminalInput::kUp) Key(dialog, VK_TAB, kKeyShifted);
    if (key == TerminalInput::kDown) Key(dialog, VK_TAB);
  }

  void Click(const TerminalInput& input) {
    for (const HitArea& hit : renderer_.Hits()) {
      if (input.row < hit.row || input.row >= hit.row + hit.rows || input.col < hit.col || input.col >= hit.col + hit.cols) {
        continue;
      }
      const bool wheel = input.mouse == TerminalInput::kWheelUp || input.mouse == TerminalInput::kWheelDown;
      const int direction = input.mouse == TerminalInput::kWheelUp ? -1 : 1;
      switch (hit.kind) {
        case HitArea::Kind::kButton:
          if (!wheel) PostMessage(hit.window, BM_CLICK);
          return;
        case HitArea::Kind::kEdit:
          if (wheel) {
            renderer_.ScrollEdit(hit.window, 3 * direction);
            dirty_ = true;
          }
          return;
        case HitArea::Kind::kList: {
          if (wheel) {
            PostMessage(hit.window, WM_VSCROLL, direction < 0 ? SB_LINEUP : SB_LINEDOWN);
            return;
          }
          // The item on that row, clicked a pixel inside its top left corner.
          const Window* w = FindWindow(hit.window);
          const int index = w->topIndex + (input.row - hit.row);
          if (index >= static_cast<int>(w->items.size())) return;
          int y = 0;
          for (int i = w->topIndex; i < index; ++i) {
            const int h = w->items[static_cast<std::size_t>(i)].height;
            y += h > 0 ? h : (w->itemHeight > 0 ? w->itemHeight : kCellHeight);
          }
          PostMessage(hit.window, input.mouse == TerminalInput::kDoubleClick ? WM_LBUTTONDBLCLK : WM_LBUTTONDOWN, 0,
                      MAKELPARAM(static_cast<std::uint16_t>(2), static_cast<std::uint16_t>(y + 1)));
          return;
        }
      }
    }
  }

  std::unique_ptr<Terminal> terminal_;
  Renderer renderer_;
  bool dirty_ = true;
  bool drawn_ = true;
  Clock::time_point lastShown_{};
  std::set<std::uint16_t> dismissed_;
};

}  // namespace

bool TerminalUsable() { return TerminalCanBeOpened(); }

std::unique_ptr<DisplayBackend> MakeTtyDisplay() {
  std::unique_ptr<Terminal> terminal = Terminal::Open();
  if (!terminal) return nullptr;
  return std::make_unique<TtyDisplay>(std::move(terminal));
}

}  // namespace platform::display::tty
