// Message boxes: a text, a caption, an icon and one row of buttons, shown modally over an owner
// window (or none) until a button is pressed.
//
// The style bits and the answers are the usual Windows values. Without a display (unattended runs)
// the box takes its default button and its caption, text and answer go to standard error.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/user/window_handle.h"

namespace platform::user {

// Style bits: one button set, one icon, one default button.
enum MessageBoxStyle : std::uint16_t {
  MB_OK = 0x0000,
  MB_OKCANCEL = 0x0001,
  MB_ABORTRETRYIGNORE = 0x0002,
  MB_YESNOCANCEL = 0x0003,
  MB_YESNO = 0x0004,
  MB_RETRYCANCEL = 0x0005,
  MB_TYPEMASK = 0x000F,

  MB_ICONHAND = 0x0010,
  MB_ICONSTOP = 0x0010,
  MB_ICONQUESTION = 0x0020,
  MB_ICONEXCLAMATION = 0x0030,
  MB_ICONINFORMATION = 0x0040,
  MB_ICONASTERISK = 0x0040,
  MB_ICONMASK = 0x00F0,

  MB_DEFBUTTON1 = 0x0000,
  MB_DEFBUTTON2 = 0x0100,
  MB_DEFBUTTON3 = 0x0200,
  MB_DEFMASK = 0x0F00,

  MB_APPLMODAL = 0x0000,
  MB_SYSTEMMODAL = 0x1000,
  MB_TASKMODAL = 0x2000,
};

// Command identifiers: the answers of a message box, and the ids of the standard dialog buttons.
enum DialogCommand : int {
  IDOK = 1,
  IDCANCEL = 2,
  IDABORT = 3,
  IDRETRY = 4,
  IDIGNORE = 5,
  IDYES = 6,
  IDNO = 7,
};

// Shows the box and returns the command of the button pressed (IDOK ... IDNO); closing the box from
// its frame answers IDCANCEL when the box has a Cancel button, else the only button of an MB_OK box.
// Text and caption are ANSI. Returns 0 when the box cannot be shown.
int MessageBox(HWND owner, std::string_view text, std::string_view caption, unsigned style);

// What a style means, for backends and tests.
struct MessageBoxButtons {
  int ids[3] = {0, 0, 0};
  int count = 0;
};
MessageBoxButtons ButtonsOf(unsigned style);
// The command of the default button: the MB_DEFBUTTONn-th button, the first when there are fewer.
int DefaultButtonOf(unsigned style);
// The command that closing the box from its frame (or Escape) gives: IDCANCEL when there is a Cancel
// button, IDOK for a box with only OK, else 0 (the close is refused).
int CloseCommandOf(unsigned style);
// "OK", "Cancel", "&Yes" ... the English label of a button; "" for an unknown id.
std::string_view ButtonLabel(int id);

enum class MessageBoxIcon { kNone, kStop, kQuestion, kExclamation, kInformation };
MessageBoxIcon IconOf(unsigned style);
std::string_view IconName(MessageBoxIcon icon);  // "none", "stop", "question", "exclamation", "information"

}  // namespace platform::user
