// Messages: their numbers, the queued message record, and the structures that some messages point
// to. Numbers and bit values are those of 16-bit Windows, so that the system's code reads as it was
// written; the few messages we add for the display backends say so.
//
// WM_COMMAND keeps its 16-bit form: wParam is the command id, lParam holds the control's handle in
// its low word and the notification code in its high word.
#pragma once

#include <cstdint>

#include "platform/gdi/gdi_types.h"
#include "platform/user/window_handle.h"

namespace platform::user {

using UINT = unsigned;
using WPARAM = std::uint16_t;
using LPARAM = std::intptr_t;  // wide enough for the pointers some messages carry
using LRESULT = std::intptr_t;

constexpr LPARAM MAKELPARAM(std::uint16_t low, std::uint16_t high) {
  return static_cast<LPARAM>(static_cast<std::uint32_t>(low) | static_cast<std::uint32_t>(high) << 16);
}
constexpr std::uint16_t LOWORD(LPARAM value) { return static_cast<std::uint16_t>(value & 0xFFFF); }
constexpr std::uint16_t HIWORD(LPARAM value) { return static_cast<std::uint16_t>((value >> 16) & 0xFFFF); }

enum Message : UINT {
  WM_NULL = 0x0000,
  WM_CREATE = 0x0001,
  WM_DESTROY = 0x0002,
  WM_SETFOCUS = 0x0007,
  WM_KILLFOCUS = 0x0008,
  WM_ENABLE = 0x000A,
  WM_SETTEXT = 0x000C,
  WM_GETTEXT = 0x000D,
  WM_GETTEXTLENGTH = 0x000E,
  WM_PAINT = 0x000F,
  WM_CLOSE = 0x0010,
  WM_QUIT = 0x0012,
  WM_ERASEBKGND = 0x0014,
  WM_SHOWWINDOW = 0x0018,
  WM_SETCURSOR = 0x0020,
  WM_DRAWITEM = 0x002B,
  WM_MEASUREITEM = 0x002C,
  WM_SETFONT = 0x0030,
  WM_GETFONT = 0x0031,
  WM_KEYDOWN = 0x0100,
  WM_CHAR = 0x0102,
  WM_INITDIALOG = 0x0110,
  WM_COMMAND = 0x0111,
  WM_SYSCOMMAND = 0x0112,
  WM_VSCROLL = 0x0115,
  WM_LBUTTONDOWN = 0x0201,
  WM_LBUTTONUP = 0x0202,
  WM_LBUTTONDBLCLK = 0x0203,
  WM_USER = 0x0400,

  // Dialog manager.
  DM_GETDEFID = WM_USER + 0,
  DM_SETDEFID = WM_USER + 1,

  // Buttons. BM_CLICK is how a backend reports a click on a push button: the button then notifies
  // its parent with WM_COMMAND and BN_CLICKED, as after a press and release of the mouse.
  BM_SETSTYLE = WM_USER + 4,
  BM_CLICK = 0x00F5,

  // List boxes, in their 16-bit numbering.
  LB_ADDSTRING = WM_USER + 1,
  LB_INSERTSTRING = WM_USER + 2,
  LB_DELETESTRING = WM_USER + 3,
  LB_RESETCONTENT = WM_USER + 5,
  LB_SETCURSEL = WM_USER + 7,
  LB_GETCURSEL = WM_USER + 9,
  LB_GETTEXT = WM_USER + 10,
  LB_GETTEXTLEN = WM_USER + 11,
  LB_GETCOUNT = WM_USER + 12,
  LB_GETTOPINDEX = WM_USER + 15,
  LB_SETTOPINDEX = WM_USER + 24,
  LB_GETITEMRECT = WM_USER + 25,
  LB_GETITEMDATA = WM_USER + 26,
  LB_SETITEMDATA = WM_USER + 27,
  LB_SETITEMHEIGHT = WM_USER + 33,
  LB_GETITEMHEIGHT = WM_USER + 34,
};

// Notification codes in the high word of a WM_COMMAND's lParam.
enum Notification : std::uint16_t {
  BN_CLICKED = 0,
  LBN_SELCHANGE = 1,
  LBN_DBLCLK = 2,
  LBN_SETFOCUS = 4,
  LBN_KILLFOCUS = 5,
};

inline constexpr LRESULT LB_ERR = -1;

// WM_SYSCOMMAND
inline constexpr WPARAM SC_CLOSE = 0xF060;

// WM_VSCROLL: wParam is the request, the low word of lParam the thumb position.
enum ScrollRequest : WPARAM {
  SB_LINEUP = 0,
  SB_LINEDOWN = 1,
  SB_PAGEUP = 2,
  SB_PAGEDOWN = 3,
  SB_THUMBPOSITION = 4,
  SB_THUMBTRACK = 5,
  SB_TOP = 6,
  SB_BOTTOM = 7,
};

// Virtual keys that the dialogs react to.
enum VirtualKey : WPARAM {
  VK_TAB = 0x09,
  VK_RETURN = 0x0D,
  VK_ESCAPE = 0x1B,
  VK_SPACE = 0x20,
  VK_PRIOR = 0x21,
  VK_NEXT = 0x22,
  VK_END = 0x23,
  VK_HOME = 0x24,
  VK_UP = 0x26,
  VK_DOWN = 0x28,
};
// WM_KEYDOWN's lParam: the key came with Shift held (Shift-Tab moves the focus backwards). There is
// no keyboard state to ask, so the displays say it with the key.
inline constexpr LPARAM kKeyShifted = 0x10000000;

struct MSG {
  HWND hwnd = kNoWindow;
  UINT message = WM_NULL;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  std::uint32_t time = 0;  // GetTickCount when it was posted
  gdi::POINT pt;
};

// WM_DRAWITEM and WM_MEASUREITEM.
enum OwnerDrawType : UINT { ODT_LISTBOX = 2, ODT_BUTTON = 4 };
enum OwnerDrawAction : UINT { ODA_DRAWENTIRE = 1, ODA_SELECT = 2, ODA_FOCUS = 4 };
enum OwnerDrawState : UINT { ODS_SELECTED = 1, ODS_GRAYED = 2, ODS_DISABLED = 4, ODS_CHECKED = 8, ODS_FOCUS = 16 };

struct DRAWITEMSTRUCT {
  UINT CtlType = 0;
  UINT CtlID = 0;
  UINT itemID = 0;  // 0xFFFF for an empty list that has the focus
  UINT itemAction = 0;
  UINT itemState = 0;
  HWND hwndItem = kNoWindow;
  gdi::HDC hDC{};
  gdi::RECT rcItem;
  std::uint32_t itemData = 0;
};

struct MEASUREITEMSTRUCT {
  UINT CtlType = 0;
  UINT CtlID = 0;
  UINT itemID = 0;
  UINT itemWidth = 0;
  UINT itemHeight = 0;  // filled in by the owner
  std::uint32_t itemData = 0;
};

struct PAINTSTRUCT {
  gdi::HDC hdc{};
  bool fErase = false;  // the background still needs erasing (it was not erased for the window)
  gdi::RECT rcPaint;
};

}  // namespace platform::user
