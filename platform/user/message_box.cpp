// Message boxes: what a style means, and handing the box to the display in force.
#include "platform/user/message_box.h"

#include "platform/user/display_backend.h"

namespace platform::user {

// Decodes the separate button, icon and default-button fields of a style word and hands the
// finished box to the display in force, whose answer is returned unchanged. The button set decoded
// here feeds both the default and the close command, so the order of its ids decides which button
// a default index picks. An unlisted button type counts as a lone OK.
MessageBoxButtons ButtonsOf(unsigned style) {
  switch (style & MB_TYPEMASK) {
    case MB_OKCANCEL: return {{IDOK, IDCANCEL, 0}, 2};
    case MB_ABORTRETRYIGNORE: return {{IDABORT, IDRETRY, IDIGNORE}, 3};
    case MB_YESNOCANCEL: return {{IDYES, IDNO, IDCANCEL}, 3};
    case MB_YESNO: return {{IDYES, IDNO, 0}, 2};
    case MB_RETRYCANCEL: return {{IDRETRY, IDCANCEL, 0}, 2};
    default: return {{IDOK, 0, 0}, 1};
  }
}

int DefaultButtonOf(unsigned style) {
  const MessageBoxButtons buttons = ButtonsOf(style);
  // MB_DEFBUTTON3 (0x0200) shifts down to index 2; with MB_YESNO, which has two buttons, that is
  // out of range and ids[0], IDYES, is taken.
  const unsigned index = (style & MB_DEFMASK) >> 8;
  return buttons.ids[index < static_cast<unsigned>(buttons.count) ? index : 0];
}

int CloseCommandOf(unsigned style) {
  const MessageBoxButtons buttons = ButtonsOf(style);
  for (int i = 0; i < buttons.count; ++i) {
    if (buttons.ids[i] == IDCANCEL) return IDCANCEL;
  }
  // Without Cancel, only a single button leaves no doubt about the answer; MB_YESNO gives 0, which
  // is no button's id.
  return buttons.count == 1 ? buttons.ids[0] : 0;
}

std::string_view ButtonLabel(int id) {
  switch (id) {
    case IDOK: return "OK";
    case IDCANCEL: return "Cancel";
    case IDABORT: return "&Abort";
    case IDRETRY: return "&Retry";
    case IDIGNORE: return "&Ignore";
    case IDYES: return "&Yes";
    case IDNO: return "&No";
    default: return "";
  }
}

MessageBoxIcon IconOf(unsigned style) {
  switch (style & MB_ICONMASK) {
    case MB_ICONSTOP: return MessageBoxIcon::kStop;
    case MB_ICONQUESTION: return MessageBoxIcon::kQuestion;
    case MB_ICONEXCLAMATION: return MessageBoxIcon::kExclamation;
    case MB_ICONINFORMATION: return MessageBoxIcon::kInformation;
    default: return MessageBoxIcon::kNone;
  }
}

std::string_view IconName(MessageBoxIcon icon) {
  switch (icon) {
    case MessageBoxIcon::kStop: return "stop";
    case MessageBoxIcon::kQuestion: return "question";
    case MessageBoxIcon::kExclamation: return "exclamation";
    case MessageBoxIcon::kInformation: return "information";
    case MessageBoxIcon::kNone: break;
  }
  return "none";
}

int MessageBox(HWND owner, std::string_view text, std::string_view caption, unsigned style) {
  // The request holds views, so the caller's text and caption must outlive this call.
  return CurrentDisplay().ShowMessageBox({owner, text, caption, style});
}

}  // namespace platform::user
