// The window table: creation, geometry, visibility, text, focus, destruction and dispatch.
#include <algorithm>
#include <cstring>
#include <map>
#include <memory>

#include "platform/user/display_backend.h"
#include "platform/user/painting.h"
#include "platform/user/window.h"
#include "platform/user/window_procs.h"
#include "platform/user/window_styles.h"

namespace platform::user {
namespace {

// NewHandle skips this number and 0, so no other window can take the desktop's handle or the one
// that means no window.
constexpr std::uint16_t kDesktopHandle = 1;

// Owns every window. The pointers keep each Window at a fixed address while others come and go, so
// a Window* holds until that window itself is destroyed.
struct WindowTable {
  std::map<std::uint16_t, std::unique_ptr<Window>> windows;
  std::vector<HWND> topLevel;
  // The number given out last, not the next free one: the first window created gets 2.
  std::uint16_t next = kDesktopHandle;
  HWND focus = kNoWindow;
};

WindowTable& Table() {
  static WindowTable table;
  return table;
}

// Made on first use, and its rectangle is read from the display again at each call, so it follows
// a change of screen size. The desktop is not in topLevel, so neither the search for windows to
// paint nor ResetWindows reaches it.
Window& Desktop() {
  WindowTable& table = Table();
  auto& slot = table.windows[kDesktopHandle];
  if (!slot) {
    slot = std::make_unique<Window>();
    slot->handle = HWND{kDesktopHandle};
    slot->windowClass = WindowClass::kDesktop;
    slot->visible = true;
  }
  const gdi::SIZE screen = CurrentDisplay().ScreenSize();
  slot->rect = {0, 0, screen.cx, screen.cy};
  return *slot;
}

HWND NewHandle() {
  WindowTable& table = Table();
  do {
    // Counts on instead of taking the lowest free number, so the handle of a destroyed window is
    // not reused at once. After 65535 the sum wraps to 0, and the loop then passes over 0, 1 and
    // the numbers still in use.
    table.next = static_cast<std::uint16_t>(table.next + 1);
  } while (table.next <= kDesktopHandle || table.windows.count(table.next) != 0);
  return HWND{table.next};
}

// The frame around the client area: left/top offsets and the total width and height it takes.
struct Frame {
  int left = 0, top = 0, right = 0, bottom = 0;
};

Frame FrameOf(const Window& w) {
  Frame f;
  const bool child = (w.style & WS_CHILD) != 0;
  if (w.windowClass == WindowClass::kDesktop) return f;
  // WS_CAPTION is a combination of bits, so all of them must be set; a border alone is no caption.
  // With a caption the frame is 3 left, 3 + 18 = 21 at the top, 3 right and 3 at the bottom.
  // Children never get this frame, only the border below.
  if (!child && ((w.style & WS_CAPTION) == WS_CAPTION || (w.style & DS_MODALFRAME) || (w.style & WS_DLGFRAME))) {
    f = {kDialogFrame, kDialogFrame, kDialogFrame, kDialogFrame};
    if ((w.style & WS_CAPTION) == WS_CAPTION) f.top += kCaptionHeight;
  } else if (w.style & WS_BORDER) {
    f = {1, 1, 1, 1};
  }
  const bool scrollBar = (w.windowClass == WindowClass::kListBox && internal::ListNeedsScrollBar(w.handle)) ||
                         (w.windowClass == WindowClass::kEdit && (w.style & WS_VSCROLL));
  // Comes on top of the border: a bordered list 100 pixels wide with a scroll bar has 100 - 1 - 17
  // = 82 pixels of client width.
  if (scrollBar) f.right += kScrollBarWidth;
  return f;
}

// Callers often send a message first, and its handler may destroy the window, so the handle is
// checked again before the display hears of it.
void Notify(HWND window, WindowChange what) {
  if (IsWindow(window)) CurrentDisplay().WindowChanged(window, what);
}

}  // namespace

Window* WindowFromHandle(HWND window) {
  const auto raw = static_cast<std::uint16_t>(window);
  if (raw == kDesktopHandle) return &Desktop();
  WindowTable& table = Table();
  const auto found = table.windows.find(raw);
  return found == table.windows.end() ? nullptr : found->second.get();
}

const Window* FindWindow(HWND window) { return WindowFromHandle(window); }
bool IsWindow(HWND window) { return window != kNoWindow && WindowFromHandle(window) != nullptr; }
HWND GetDesktopWindow() { return Desktop().handle; }

// A stored parent or owner may be gone by now; its stale handle is reported as no window.
HWND GetParent(HWND window) {
  const Window* w = FindWindow(window);
  return w && IsWindow(w->parent) ? w->parent : kNoWindow;
}

// Climbs parent links only while the window is a child, so a dialog is not a child of its owner. A
// window is not its own child either.
bool IsChild(HWND parent, HWND window) {
  for (const Window* w = FindWindow(window); w && (w->style & WS_CHILD); w = FindWindow(w->parent)) {
    if (w->parent == parent) return true;
  }
  return false;
}

std::vector<HWND> TopLevelWindows() { return Table().topLevel; }

HWND CreateWindowFromSpec(const WindowSpec& spec) {
  const bool child = (spec.style & WS_CHILD) != 0;
  Window* parent = WindowFromHandle(spec.parent);
  if (child && (!parent || parent->windowClass == WindowClass::kDesktop)) return kNoWindow;
  auto window = std::make_unique<Window>();
  window->handle = NewHandle();
  window->windowClass = spec.windowClass;
  // The desktop is not recorded as an owner; such a window counts as having none.
  window->parent = parent && parent->windowClass != WindowClass::kDesktop ? spec.parent : kNoWindow;
  window->style = spec.style;
  window->id = spec.id;
  window->text = spec.text;
  window->rect = spec.rect;
  window->enabled = (spec.style & WS_DISABLED) == 0;
  // WS_VISIBLE counts for children only. A top-level window starts hidden whatever its style says.
  window->visible = child && (spec.style & WS_VISIBLE) != 0;
  window->font = gdi::SystemFont();
  const HWND handle = window->handle;
  Table().windows.emplace(static_cast<std::uint16_t>(handle), std::move(window));
  if (child) {
    parent->children.push_back(handle);
  } else {
    Table().topLevel.push_back(handle);
  }
  // By now the window is in the table and in its parent's list or topLevel, so the display and the
  // WM_CREATE handler can look it up. The answer to WM_CREATE is not used.
  CurrentDisplay().WindowCreated(handle);
  SendMessage(handle, WM_CREATE, 0, 0);
  return handle;
}

POINT ClientOffset(HWND window) {
  const Window* w = FindWindow(window);
  if (!w) return {};
  const Frame f = FrameOf(*w);
  return {f.left, f.top};
}

// For a child this works together with ClientToScreen, each calling the other one level up until a
// top-level window is reached. With a captioned dialog at 100, 50 the client origin is 103, 71, so
// a child at 10, 10 lies at 113, 81 on the screen.
bool GetWindowRect(HWND window, RECT& rect) {
  const Window* w = FindWindow(window);
  if (!w) return false;
  rect = w->rect;
  if (w->style & WS_CHILD) {
    POINT origin{0, 0};
    ClientToScreen(w->parent, origin);
    rect = gdi::OffsetRect(rect, origin.x, origin.y);
  }
  return true;
}

bool GetClientRect(HWND window, RECT& rect) {
  const Window* w = FindWindow(window);
  if (!w) return false;
  const Frame f = FrameOf(*w);
  // A window smaller than its frame gets an empty client area, never a negative size.
  rect = {0, 0, std::max(0, w->rect.Width() - f.left - f.right), std::max(0, w->rect.Height() - f.top - f.bottom)};
  return true;
}

bool ClientToScreen(HWND window, POINT& point) {
  RECT r;
  if (!GetWindowRect(window, r)) return false;
  const POINT offset = ClientOffset(window);
  point.x += r.left + offset.x;
  point.y += r.top + offset.y;
  return true;
}

bool ScreenToClient(HWND window, POINT& point) {
  POINT origin{0, 0};
  if (!ClientToScreen(window, origin)) return false;
  point.x -= origin.x;
  point.y -= origin.y;
  return true;
}

bool MoveWindow(HWND window, int x, int y, int width, int height, bool repaint) {
  Window* w = WindowFromHandle(window);
  if (!w || w->windowClass == WindowClass::kDesktop) return false;
  // The children's rectangles need no change, because they are relative to this window's client
  // area.
  w->rect = {x, y, x + width, y + height};
  Notify(window, WindowChange::kRect);
  if (repaint) InvalidateRect(window, nullptr, true);
  return true;
}

// A child is visible only if each window up to its top-level one is too; a hidden owner does not
// matter. The last line answers for a handle that names no window, where the loop never runs.
bool IsWindowVisible(HWND window) {
  for (const Window* w = FindWindow(window); w; w = (w->style & WS_CHILD) ? FindWindow(w->parent) : nullptr) {
    if (!w->visible) return false;
  }
  return FindWindow(window) != nullptr;
}

bool ShowWindow(HWND window, int command) {
  Window* w = WindowFromHandle(window);
  if (!w || w->windowClass == WindowClass::kDesktop) return false;
  const bool was = w->visible;
  const bool show = command != SW_HIDE;
  // Without a change there is no message, no notice to the display and no repainting.
  if (was == show) return was;
  w->visible = show;
  SendMessage(window, WM_SHOWWINDOW, show ? 1 : 0, 0);
  Notify(window, WindowChange::kVisible);
  if (show) InvalidateRect(window, nullptr, true);
  return was;
}

bool EnableWindow(HWND window, bool enable) {
  Window* w = WindowFromHandle(window);
  if (!w) return false;
  const bool wasDisabled = !w->enabled;
  if (w->enabled == enable) return wasDisabled;
  w->enabled = enable;
  // Neither a disabled window nor a child inside it may keep the focus. The enabled flag is
  // already cleared when WM_KILLFOCUS arrives.
  if (!enable && (GetFocus() == window || IsChild(window, GetFocus()))) SetFocus(kNoWindow);
  SendMessage(window, WM_ENABLE, enable ? 1 : 0, 0);
  Notify(window, WindowChange::kEnabled);
  return wasDisabled;
}

bool IsWindowEnabled(HWND window) {
  const Window* w = FindWindow(window);
  return w && w->enabled;
}

bool SetWindowText(HWND window, std::string_view ansi) {
  if (!IsWindow(window)) return false;
  // WM_SETTEXT carries a zero-terminated string, which a string_view need not be, hence the copy.
  // It lives until SendMessage returns, so a handler must copy the text to keep it.
  const std::string text(ansi);
  return SendMessage(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str())) != 0;
}

std::string GetWindowText(HWND window) {
  const Window* w = FindWindow(window);
  return w ? w->text : std::string();
}

HWND GetFocus() {
  WindowTable& table = Table();
  // The window with the focus may have been destroyed, so a stale handle is dropped here before
  // anyone sees it.
  if (!IsWindow(table.focus)) table.focus = kNoWindow;
  return table.focus;
}

HWND SetFocus(HWND window) {
  WindowTable& table = Table();
  const HWND previous = GetFocus();
  if (window != kNoWindow && !IsWindow(window)) return previous;
  if (window == previous) return previous;
  // Set before either message goes out, so GetFocus already gives the new window while the old one
  // handles WM_KILLFOCUS.
  table.focus = window;
  if (previous != kNoWindow) SendMessage(previous, WM_KILLFOCUS, static_cast<WPARAM>(window), 0);
  // The WM_KILLFOCUS handler may have moved the focus on or destroyed the window; then it must not
  // be told that it has the focus.
  if (window != kNoWindow && GetFocus() == window) {
    SendMessage(window, WM_SETFOCUS, static_cast<WPARAM>(previous), 0);
    Notify(window, WindowChange::kFocus);
  }
  return previous;
}

bool DestroyWindow(HWND window) {
  Window* w = WindowFromHandle(window);
  if (!w || w->windowClass == WindowClass::kDesktop) return false;
  WindowTable& table = Table();
  // Owned windows go first, as the system destroys them with their owner.
  if (!(w->style & WS_CHILD)) {
    // A copy, because each nested DestroyWindow removes entries from the real list. Handles that
    // went with an earlier one are skipped by the lookup.
    const std::vector<HWND> topLevel = table.topLevel;
    for (HWND other : topLevel) {
      const Window* o = FindWindow(other);
      if (o && o->parent == window) DestroyWindow(other);
    }
  }
  // The window, then its children, hear WM_DESTROY while all of them still exist.
  std::vector<HWND> doomed;
  // Lists each window before its children. The lambda receives itself as an argument, since it
  // cannot name itself to recurse.
  const auto collect = [&](auto&& self, HWND h) -> void {
    doomed.push_back(h);
    if (const Window* x = FindWindow(h)) {
      for (HWND c : x->children) self(self, c);
    }
  };
  collect(collect, window);
  // The focus is dropped directly, so no WM_KILLFOCUS is sent on this path.
  if (std::find(doomed.begin(), doomed.end(), GetFocus()) != doomed.end()) table.focus = kNoWindow;
  for (HWND h : doomed) {
    // A modal dialog destroyed before it ended is marked as ended with result 0; one that had
    // already ended keeps its result.
    if (Window* x = WindowFromHandle(h); x && x->modal && !x->ended) {
      x->ended = true;
      x->result = 0;
    }
    SendMessage(h, WM_DESTROY, 0, 0);
  }
  // The display forgets children before their parent.
  for (auto it = doomed.rbegin(); it != doomed.rend(); ++it) {
    if (IsWindow(*it)) CurrentDisplay().WindowDestroyed(*it);
  }
  // Looked up again, since the handlers of WM_DESTROY ran in between and may have changed the
  // table.
  if (Window* self = WindowFromHandle(window); self && (self->style & WS_CHILD)) {
    if (Window* parent = WindowFromHandle(self->parent)) std::erase(parent->children, window);
  }
  std::erase(table.topLevel, window);
  // Windows leave the table only after all messages and display notices are done, as those still
  // look them up. Their device contexts go first.
  for (HWND h : doomed) {
    internal::ForgetPainting(h);
    table.windows.erase(static_cast<std::uint16_t>(h));
  }
  return true;
}

LRESULT DefWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  Window* w = WindowFromHandle(window);
  if (!w) return 0;
  switch (message) {
    case WM_SETTEXT: {
      const char* text = reinterpret_cast<const char*>(lParam);
      w->text = text ? text : "";
      Notify(window, WindowChange::kText);
      InvalidateRect(window, nullptr, true);
      return 1;
    }
    case WM_GETTEXT: {
      char* buffer = reinterpret_cast<char*>(lParam);
      if (!buffer || wParam == 0) return 0;
      // wParam is the size of the buffer with its closing zero: for the text "Button" and a size
      // of 5, 4 characters are copied and 4 is returned.
      const std::size_t n = std::min<std::size_t>(w->text.size(), wParam - 1u);
      std::memcpy(buffer, w->text.data(), n);
      buffer[n] = '\0';
      return static_cast<LRESULT>(n);
    }
    case WM_GETTEXTLENGTH: return static_cast<LRESULT>(w->text.size());
    case WM_SETFONT:
      w->font = gdi::HFONT{wParam};
      Notify(window, WindowChange::kFont);
      // For WM_SETFONT, lParam says whether to repaint with the new font at once.
      if (lParam != 0) InvalidateRect(window, nullptr, true);
      return 0;
    case WM_GETFONT: return static_cast<LRESULT>(static_cast<std::uint16_t>(w->font));
    // Draws nothing beyond a due erase, but BeginPaint validates the window, without which the
    // queue would keep finding it due.
    case WM_PAINT: {
      PAINTSTRUCT ps;
      BeginPaint(window, ps);
      EndPaint(window, ps);
      return 0;
    }
    case WM_SYSCOMMAND:
      // The low four bits of a system command are not part of its number: 0xF063 still counts as
      // SC_CLOSE.
      if ((wParam & 0xFFF0) == SC_CLOSE) SendMessage(window, WM_CLOSE, 0, 0);
      return 0;
    case WM_CLOSE: DestroyWindow(window); return 0;
    default: return 0;
  }
}

// The procedure runs inside this call, so it may destroy windows before it returns; callers must
// look up again any Window they still need. A stale handle and the desktop both answer 0.
LRESULT SendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  const Window* w = FindWindow(window);
  if (!w) return 0;
  switch (w->windowClass) {
    case WindowClass::kDialog: return internal::DialogWindowProc(window, message, wParam, lParam);
    case WindowClass::kButton: return internal::ButtonProc(window, message, wParam, lParam);
    case WindowClass::kStatic: return internal::StaticProc(window, message, wParam, lParam);
    case WindowClass::kEdit: return internal::EditProc(window, message, wParam, lParam);
    case WindowClass::kListBox: return internal::ListBoxProc(window, message, wParam, lParam);
    case WindowClass::kDesktop: return 0;
  }
  return 0;
}

void ResetWindows() {
  WindowTable& table = Table();
  // A copy, as DestroyWindow edits the list. Owned windows go with their owner, and their later
  // turn in the loop does nothing. The handle counter is kept, so numbering goes on from where it
  // was.
  const std::vector<HWND> topLevel = table.topLevel;
  for (HWND h : topLevel) DestroyWindow(h);
  table.topLevel.clear();
  table.focus = kNoWindow;
}

}  // namespace platform::user
