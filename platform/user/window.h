// Windows: what the window system knows of each window, and the services that create, move, show,
// enable, name and destroy them.
//
// Top-level windows (dialogs) have their rectangle in screen coordinates and an owner; controls are
// children with their rectangle in their parent's client coordinates. A window's frame is fixed by
// its style: a caption of 18 pixels and a dialog frame of 3 pixels around the client area, a border
// of 1 pixel for bordered controls, and a vertical scroll bar of 16 pixels when a list needs one.
// Backends read windows through FindWindow and never change them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/gdi/draw_op.h"
#include "platform/gdi/gdi_types.h"
#include "platform/module/module_registry.h"
#include "platform/user/messages.h"
#include "platform/user/window_handle.h"

namespace platform::user {

using gdi::POINT;
using gdi::RECT;

using DLGPROC = bool (*)(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

enum class WindowClass : std::uint8_t { kDesktop, kDialog, kButton, kStatic, kEdit, kListBox };

inline constexpr int kCaptionHeight = 18;
inline constexpr int kDialogFrame = 3;
inline constexpr int kScrollBarWidth = 16;

struct ListItem {
  std::string text;  // ANSI
  std::uint32_t data = 0;
  int height = 0;
};

struct Window {
  HWND handle = kNoWindow;
  WindowClass windowClass = WindowClass::kDialog;
  HWND parent = kNoWindow;  // the owner of a top-level window, the parent of a child
  std::uint32_t style = 0;
  std::uint16_t id = 0;     // a control's id; a dialog's template id
  std::string text;         // ANSI: caption, label or contents
  RECT rect;                // screen coordinates (top level) or parent client coordinates (child)
  bool visible = false;
  bool enabled = true;
  gdi::HFONT font{};
  std::vector<HWND> children;  // in creation (and tab) order

  // Painting.
  bool invalid = false;
  bool erase = false;
  RECT updateRect;          // client coordinates
  gdi::Picture picture;     // what the window has drawn, in client coordinates
  unsigned paints = 0;      // BeginPaint calls so far

  // Static icons.
  gdi::HICON icon{};

  // List boxes.
  std::vector<ListItem> items;
  int selection = -1;
  int topIndex = 0;
  int itemHeight = 0;       // of fixed-height lists, and the default of variable ones

  // Dialogs.
  DLGPROC dialogProc = nullptr;
  module::ModuleHandle module;
  bool modal = false;
  bool ended = false;
  int result = 0;
  int baseUnitX = 0, baseUnitY = 0;
  gdi::HFONT dialogFont{};  // made from the template and deleted with the dialog
  std::uint16_t defaultId = 0;
  bool threeD = false;      // asked for the 3-D look
};

// The window behind a handle; nullptr for a handle that names no window.
const Window* FindWindow(HWND window);
bool IsWindow(HWND window);
// The window that stands for the screen; its rectangle is the display's screen.
HWND GetDesktopWindow();
// The parent of a child, the owner of a top-level window; kNoWindow for neither.
HWND GetParent(HWND window);
bool IsChild(HWND parent, HWND window);
// Top-level windows in creation order, and a window's children.
std::vector<HWND> TopLevelWindows();

bool GetWindowRect(HWND window, RECT& rect);  // screen coordinates
bool GetClientRect(HWND window, RECT& rect);  // 0, 0, client width, client height
bool ClientToScreen(HWND window, POINT& point);
bool ScreenToClient(HWND window, POINT& point);
// The client rectangle's offset inside the window rectangle (frame, caption, border).
POINT ClientOffset(HWND window);

// x, y in screen coordinates for a top-level window and in parent client coordinates for a child.
bool MoveWindow(HWND window, int x, int y, int width, int height, bool repaint);
enum ShowCommand : int { SW_HIDE = 0, SW_SHOWNORMAL = 1, SW_SHOW = 5 };
bool ShowWindow(HWND window, int command);  // returns whether it was visible before
bool IsWindowVisible(HWND window);
bool EnableWindow(HWND window, bool enable);  // returns whether it was disabled before
bool IsWindowEnabled(HWND window);
bool SetWindowText(HWND window, std::string_view ansi);
std::string GetWindowText(HWND window);

// Sends WM_DESTROY to the window and then to its children and owned windows, and removes them all.
bool DestroyWindow(HWND window);

HWND SetFocus(HWND window);  // returns the window that had the focus
HWND GetFocus();

// Calls the window's procedure now.
LRESULT SendMessage(HWND window, UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
// What every window does with a message its own procedure leaves alone: keeps its text and font,
// validates on WM_PAINT, turns the close command into WM_CLOSE and WM_CLOSE into destruction.
LRESULT DefWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Creation, for the dialog manager (dialog.h) and tests. The window is hidden until ShowWindow.
struct WindowSpec {
  WindowClass windowClass = WindowClass::kDialog;
  HWND parent = kNoWindow;
  std::uint32_t style = 0;
  std::uint16_t id = 0;
  std::string text;
  RECT rect;
};
HWND CreateWindowFromSpec(const WindowSpec& spec);
// Mutable access for the window system's own files; nullptr for a bad handle.
Window* WindowFromHandle(HWND window);

// Forgets every window (tests).
void ResetWindows();

}  // namespace platform::user
