// The dialog manager.
#include "platform/user/dialog.h"

#include <cstdlib>

#include "platform/gdi/font_metrics.h"
#include "platform/gdi/gdi_objects.h"
#include "platform/dosfs/ansi.h"
#include "platform/user/controls.h"
#include "platform/user/display_backend.h"
#include "platform/user/message_box.h"
#include "platform/user/message_queue.h"
#include "platform/user/painting.h"
#include "platform/user/window_procs.h"
#include "platform/user/window_styles.h"

namespace platform::user {
namespace {

constexpr LRESULT kHasDefId = 0x534B;  // DC_HASDEFID in the high word of DM_GETDEFID's answer

// When `known` is false the class is only a filler; dialog creation refuses such an item before
// using it.
struct ControlKind {
  WindowClass windowClass;
  bool known;
};

ControlKind KindOf(const module::DialogItem& item) {
  using module::ControlClass;
  switch (item.controlClass) {
    case ControlClass::kButton: return {WindowClass::kButton, true};
    case ControlClass::kStatic: return {WindowClass::kStatic, true};
    case ControlClass::kEdit: return {WindowClass::kEdit, true};
    case ControlClass::kListBox: return {WindowClass::kListBox, true};
    case ControlClass::kNamed: {
      // Class names are compared in upper case, so "Button" and "BUTTON" mean the same control.
      const std::string name = dosfs::AnsiUpper(item.className);
      if (name == "BUTTON") return {WindowClass::kButton, true};
      if (name == "STATIC") return {WindowClass::kStatic, true};
      if (name == "EDIT") return {WindowClass::kEdit, true};
      if (name == "LISTBOX") return {WindowClass::kListBox, true};
      return {WindowClass::kStatic, false};
    }
    default: return {WindowClass::kStatic, false};
  }
}

// Converts dialog units: a horizontal unit is a quarter of the base width, a vertical one an
// eighth of the base height. With a base of 8 by 16, 10 units are 20 pixels either way. Sizes are
// rounded on their own, not as the difference of two edges, so controls of equal template width
// stay equally wide wherever they stand.
RECT ToPixels(int x, int y, int cx, int cy, int baseX, int baseY) {
  const int left = MulDiv(x, baseX, 4);
  const int top = MulDiv(y, baseY, 8);
  return {left, top, left + MulDiv(cx, baseX, 4), top + MulDiv(cy, baseY, 8)};
}

// The dialog must exist, as its Window is used unchecked. If no child qualifies as a tab stop, the
// first child is returned, and kNoWindow if there are no children.
HWND FirstTabStop(HWND dialog) {
  const Window* d = FindWindow(dialog);
  for (HWND child : d->children) {
    const Window* c = FindWindow(child);
    if (c && (c->style & WS_TABSTOP) && c->enabled && (c->style & WS_VISIBLE)) return child;
  }
  return d->children.empty() ? kNoWindow : d->children.front();
}

HWND NextTabStop(HWND dialog, HWND from, bool backwards = false) {
  const Window* d = FindWindow(dialog);
  const auto& children = d->children;
  const auto count = children.size();
  if (count == 0) return kNoWindow;
  // The start for a `from` that is not a direct child: the first step then reaches child 0 going
  // forwards, or the last child going backwards.
  std::size_t at = backwards ? 0 : count - 1;
  for (std::size_t i = 0; i < count; ++i) {
    if (children[i] == from) at = i;
  }
  for (std::size_t k = 1; k <= count; ++k) {
    // Adding the count before subtracting keeps the unsigned index from wrapping below zero: with
    // three children, one step back from 0 gives (0 + 3 - 1) % 3 = 2. The last step comes back to
    // the start, so a lone tab stop finds itself.
    const HWND child = children[(backwards ? at + count - k : at + k) % count];
    const Window* c = FindWindow(child);
    if (c && (c->style & WS_TABSTOP) && c->enabled && c->visible) return child;
  }
  return from;
}

// Stores the id and moves the visible mark with it. Only buttons whose mark is wrong get a
// message, so repeating the same id redraws nothing. An id without a matching button still becomes
// the default and leaves no button marked.
void SetDefaultId(HWND dialog, std::uint16_t id) {
  Window* d = WindowFromHandle(dialog);
  d->defaultId = id;
  for (HWND child : d->children) {
    const Window* c = FindWindow(child);
    if (!c || c->windowClass != WindowClass::kButton) continue;
    const bool isDefault = (c->style & BS_TYPEMASK) == BS_DEFPUSHBUTTON;
    if (c->id == id && !isDefault) SendMessage(child, BM_SETSTYLE, BS_DEFPUSHBUTTON, 1);
    if (c->id != id && isDefault) SendMessage(child, BM_SETSTYLE, BS_PUSHBUTTON, 1);
  }
}

// Makes a key press look like a button click to the dialog procedure. The command is sent even
// when no control has this id; the handle part is then kNoWindow.
void SendCommand(HWND dialog, int id) {
  const HWND control = GetDlgItem(dialog, id);
  SendMessage(dialog, WM_COMMAND, static_cast<WPARAM>(id),
              MAKELPARAM(static_cast<std::uint16_t>(control), BN_CLICKED));
}

}  // namespace

bool CanMakeControl(const module::DialogItem& item) { return KindOf(item).known; }

// Rounds to the nearest whole number, halves away from zero: -3 * 1 / 2 gives -2. The product is
// formed in 64 bits, so it cannot overflow before the division. A zero denominator gives -1, which
// a caller cannot tell from a real result of -1.
int MulDiv(int number, int numerator, int denominator) {
  if (denominator == 0) return -1;
  const long long product = static_cast<long long>(number) * numerator;
  const long long half = std::llabs(static_cast<long long>(denominator)) / 2;
  const bool negative = (product < 0) != (denominator < 0);
  const long long magnitude = (std::llabs(product) + half) / std::llabs(static_cast<long long>(denominator));
  return static_cast<int>(negative ? -magnitude : magnitude);
}

gdi::LOGFONT TemplateFont(const module::DialogFont& font) {
  gdi::LOGFONT description;
  // Converts points, 72 to the inch, into pixels at 96 to the inch: 8 points give 10.67, rounded
  // to 11. The minus sign asks GDI for a character height instead of a cell height.
  description.lfHeight = static_cast<std::int16_t>(-MulDiv(font.pointSize, 96, 72));
  description.lfWeight = gdi::FW_BOLD;
  description.SetFaceName(font.faceName);
  return description;
}

gdi::SIZE DialogBaseUnits(const gdi::LOGFONT& font) {
  gdi::FontMetrics& metrics = gdi::CurrentFontMetrics();
  const gdi::SIZE letters = metrics.Extent(font, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
  // The average letter width, rounded: the text has 52 letters, so dividing by 26 gives the width
  // of two, and adding 1 before halving rounds up. An extent of 338 gives 13, then 7.
  return {(letters.cx / 26 + 1) / 2, metrics.Metrics(font).tmHeight};
}

HWND CreateDialogIndirectParam(module::ModuleHandle module, const module::DialogTemplate& t, std::uint16_t templateId,
                               HWND owner, DLGPROC proc, LPARAM param) {
  // The font and the units.
  gdi::LOGFONT font;
  if (t.font) {
    font = TemplateFont(*t.font);
  } else {
    gdi::GetObject(gdi::SystemFont(), font);
  }
  const gdi::SIZE base = DialogBaseUnits(font);
  for (const module::DialogItem& item : t.items) {
    // All items are checked before any window exists, so a refused template leaves nothing to
    // clean up.
    if (!CanMakeControl(item)) return kNoWindow;
  }

  // The client area at the template's place, relative to the owner's client area.
  RECT client = ToPixels(t.x, t.y, t.cx, t.cy, base.cx, base.cy);
  POINT origin{0, 0};
  // The position counts from the owner's client area unless DS_ABSALIGN asks for screen
  // coordinates. Without an owner the origin stays at 0, 0.
  if (IsWindow(owner) && !(t.style & DS_ABSALIGN)) ClientToScreen(owner, origin);
  client = gdi::OffsetRect(client, origin.x, origin.y);
  WindowSpec spec;
  spec.windowClass = WindowClass::kDialog;
  spec.parent = owner;
  // The dialog starts hidden whatever the template says, so its controls and WM_INITDIALOG can
  // finish before it is shown at the end.
  spec.style = t.style & ~(WS_CHILD | WS_VISIBLE);
  spec.id = templateId;
  spec.text = t.caption;
  spec.rect = client;
  const HWND dialog = CreateWindowFromSpec(spec);
  if (dialog == kNoWindow) return kNoWindow;
  {
    Window* d = WindowFromHandle(dialog);
    // The frame is known only once the window exists, so the rectangle is corrected after
    // creation. With an offset of 4, 23, a client area from 100, 100 to 300, 200 gives a window
    // from 96, 77 to 304, 204.
    const POINT offset = ClientOffset(dialog);
    // Grow the window around the client area by its frame (as thick at the right and the bottom
    // as at the left).
    d->rect = {client.left - offset.x, client.top - offset.y, client.right + offset.x, client.bottom + offset.x};
    d->dialogProc = proc;
    d->module = module;
    d->baseUnitX = base.cx;
    d->baseUnitY = base.cy;
    // Enter means IDOK until an item with BS_DEFPUSHBUTTON replaces it below; with several such
    // items the last one wins.
    d->defaultId = IDOK;
    // A font made here belongs to the dialog and is deleted on WM_DESTROY. The system font is
    // shared and must not be deleted, which is why that code compares against it.
    d->dialogFont = t.font ? gdi::CreateFontIndirect(font) : gdi::SystemFont();
    d->font = d->dialogFont;
    CurrentDisplay().WindowChanged(dialog, WindowChange::kRect);
  }

  for (const module::DialogItem& item : t.items) {
    WindowSpec c;
    c.windowClass = KindOf(item).windowClass;
    c.parent = dialog;
    c.style = item.style | WS_CHILD;
    c.id = item.id;
    c.text = item.textOrdinal ? std::string() : item.text;
    c.rect = ToPixels(item.x, item.y, item.cx, item.cy, base.cx, base.cy);
    gdi::HICON icon{};
    if (c.windowClass == WindowClass::kStatic && (item.style & SS_TYPEMASK) == SS_ICON) {
      // A static icon takes the icon's own size, whatever the template says.
      if (item.textOrdinal) {
        // If the image cannot be loaded, the static is still made, with the template's size and no
        // icon.
        if (auto image = module::LoadIconImage(module, *item.textOrdinal, 32)) {
          gdi::Image pixels{image.value().width, image.value().height, image.value().pixels};
          c.rect.right = c.rect.left + pixels.width;
          c.rect.bottom = c.rect.top + pixels.height;
          icon = gdi::CreateIconFromImage(std::move(pixels));
        }
      }
    }
    const HWND control = CreateWindowFromSpec(c);
    if (control == kNoWindow) {
      // Until it is stored in a control the icon belongs to this function, so a failed control
      // must not leave it behind. The other items are still created.
      if (icon != gdi::HICON{}) gdi::DestroyIcon(icon);
      continue;
    }
    if (icon != gdi::HICON{}) {
      // From here the static owns the icon and destroys it in StaticProc.
      WindowFromHandle(control)->icon = icon;
      CurrentDisplay().WindowChanged(control, WindowChange::kStyle);
    }
    if ((item.style & BS_TYPEMASK) == BS_DEFPUSHBUTTON && c.windowClass == WindowClass::kButton) {
      WindowFromHandle(dialog)->defaultId = item.id;
    }
    SendMessage(control, WM_SETFONT, static_cast<WPARAM>(WindowFromHandle(dialog)->dialogFont), 0);
  }

  if (!IsWindow(dialog)) return kNoWindow;
  const HWND focus = FirstTabStop(dialog);
  // A true answer lets the dialog manager set the focus; false means the procedure has chosen it
  // or wants none. The procedure may also destroy the dialog or the control, hence the checks
  // after the call.
  if (SendMessage(dialog, WM_INITDIALOG, static_cast<WPARAM>(focus), param) && IsWindow(focus)) SetFocus(focus);
  if (!IsWindow(dialog)) return kNoWindow;
  // EndDialog may already have been called during WM_INITDIALOG; such a dialog must not appear.
  if ((t.style & WS_VISIBLE) && !WindowFromHandle(dialog)->ended) ShowWindow(dialog, SW_SHOW);
  return dialog;
}

HWND CreateDialogParam(module::ModuleHandle module, std::uint16_t templateId, HWND owner, DLGPROC proc,
                       LPARAM param) {
  const auto parsed = module::LoadDialogTemplate(module, templateId);
  if (!parsed) return kNoWindow;
  return CreateDialogIndirectParam(module, parsed.value(), templateId, owner, proc, param);
}

int DialogBoxParam(module::ModuleHandle module, std::uint16_t templateId, HWND owner, DLGPROC proc, LPARAM param) {
  const auto parsed = module::LoadDialogTemplate(module, templateId);
  if (!parsed) return -1;
  return DialogBoxIndirectParam(module, parsed.value(), templateId, owner, proc, param);
}

int DialogBoxIndirectParam(module::ModuleHandle module, const module::DialogTemplate& dialogTemplate,
                           std::uint16_t templateId, HWND owner, DLGPROC proc, LPARAM param) {
  module::DialogTemplate t = dialogTemplate;
  // Works on a copy with WS_VISIBLE removed, so that the dialog is shown only after it is marked
  // modal and its owner is disabled.
  t.style &= ~WS_VISIBLE;
  // Remembered so that an owner already disabled, for instance by another modal dialog, is not
  // enabled by mistake at the end.
  const bool ownerWasEnabled = IsWindow(owner) && IsWindowEnabled(owner);
  const HWND dialog = CreateDialogIndirectParam(module, t, templateId, owner, proc, param);
  if (dialog == kNoWindow) return -1;
  WindowFromHandle(dialog)->modal = true;
  if (ownerWasEnabled) EnableWindow(owner, false);
  if (!WindowFromHandle(dialog)->ended) {
    ShowWindow(dialog, SW_SHOW);
    UpdateWindow(dialog);
  }
  while (IsWindow(dialog) && !WindowFromHandle(dialog)->ended) {
    MSG message;
    if (!PeekMessage(message, kNoWindow, 0, 0, PM_REMOVE)) {
      CurrentDisplay().WaitForInput(dialog);
      continue;
    }
    if (message.message == WM_QUIT) {
      // The quit message was taken from the queue by this loop, so it is posted again for the
      // outer message loop to end as well.
      PostQuitMessage(message.wParam);
      break;
    }
    // Messages for windows outside the dialog still have to be delivered while the modal loop
    // runs.
    if (!IsDialogMessage(dialog, message)) {
      TranslateMessage(message);
      DispatchMessage(message);
    }
  }
  // The result is kept in the window, so it must be read before DestroyWindow. A dialog destroyed
  // by other means gives 0.
  const int result = IsWindow(dialog) ? WindowFromHandle(dialog)->result : 0;
  if (ownerWasEnabled && IsWindow(owner)) EnableWindow(owner, true);
  if (IsWindow(dialog)) DestroyWindow(dialog);
  return result;
}

// Only marks and hides the dialog. The window stays valid while the calling procedure finishes;
// the modal loop then sees `ended` and destroys it. For a modeless dialog no loop does this, so
// its owner has to destroy it.
bool EndDialog(HWND dialog, int result) {
  Window* d = WindowFromHandle(dialog);
  if (!d || d->windowClass != WindowClass::kDialog) return false;
  d->ended = true;
  d->result = result;
  ShowWindow(dialog, SW_HIDE);
  return true;
}

HWND GetDlgItem(HWND dialog, int id) {
  const Window* d = FindWindow(dialog);
  if (!d) return kNoWindow;
  for (HWND child : d->children) {
    const Window* c = FindWindow(child);
    // Window ids have 16 bits, so the argument is cut to match: -1 finds a control with id 0xFFFF.
    // Among duplicates the first child wins.
    if (c && c->id == static_cast<std::uint16_t>(id)) return child;
  }
  return kNoWindow;
}

bool SetDlgItemText(HWND dialog, int id, std::string_view ansi) { return SetWindowText(GetDlgItem(dialog, id), ansi); }

std::string GetDlgItemText(HWND dialog, int id) { return GetWindowText(GetDlgItem(dialog, id)); }

// True means the message has been fully dealt with, including its dispatch, so the caller must not
// dispatch it again.
bool IsDialogMessage(HWND dialog, const MSG& message) {
  if (!IsWindow(dialog) || (message.hwnd != dialog && !IsChild(dialog, message.hwnd))) return false;
  if (message.message == WM_KEYDOWN) {
    switch (message.wParam) {
      case VK_ESCAPE: SendCommand(dialog, IDCANCEL); return true;
      case VK_RETURN: {
        const HWND focus = GetFocus();
        const Window* f = FindWindow(focus);
        int id = LOWORD(SendMessage(dialog, DM_GETDEFID));
        // A focused button takes precedence over the default one, so Enter presses the button the
        // user is on.
        if (f && f->windowClass == WindowClass::kButton && IsChild(dialog, focus)) id = f->id;
        const HWND button = GetDlgItem(dialog, id);
        // A disabled button blocks the command but the key is still used up. An id without a
        // control is sent anyway.
        if (button == kNoWindow || IsWindowEnabled(button)) SendCommand(dialog, id);
        return true;
      }
      case VK_TAB: SetFocus(NextTabStop(dialog, GetFocus(), (message.lParam & kKeyShifted) != 0)); return true;
      default: break;
    }
  }
  TranslateMessage(message);
  DispatchMessage(message);
  return true;
}

// Converts in place with the base units saved at creation, so the result matches the layout of the
// dialog's own controls.
bool MapDialogRect(HWND dialog, RECT& rect) {
  const Window* d = FindWindow(dialog);
  if (!d || d->windowClass != WindowClass::kDialog) return false;
  rect = ToPixels(rect.left, rect.top, rect.Width(), rect.Height(), d->baseUnitX, d->baseUnitY);
  return true;
}

namespace internal {

LRESULT DialogWindowProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  Window* d = WindowFromHandle(dialog);
  // The dialog procedure sees each message first and returns only whether it handled it. Handled
  // messages answer 1; the others fall through to the defaults below.
  const bool handled = d->dialogProc && d->dialogProc(dialog, message, wParam, lParam);
  // The procedure may have destroyed the dialog, so the old pointer is dropped.
  d = WindowFromHandle(dialog);
  if (!d) return handled ? 1 : 0;
  if (message == WM_DESTROY) {
    // The dialog's own font goes with it, whatever the procedure did.
    if (d->dialogFont != gdi::SystemFont()) gdi::DeleteObject(d->dialogFont);
    d->dialogFont = gdi::HFONT{};
  }
  if (handled) return 1;
  switch (message) {
    case WM_INITDIALOG: return 0;
    case WM_CLOSE: {
      const HWND cancel = GetDlgItem(dialog, IDCANCEL);
      // Closing acts like pressing Cancel: a disabled Cancel button prevents it, a missing one
      // does not. The command is posted, so it runs after WM_CLOSE has returned.
      if (cancel == kNoWindow || IsWindowEnabled(cancel)) {
        PostMessage(dialog, WM_COMMAND, IDCANCEL, MAKELPARAM(static_cast<std::uint16_t>(cancel), BN_CLICKED));
      }
      return 0;
    }
    // The id goes in the low word; the marker in the high word tells the caller that an id is
    // present, even if it is 0.
    case DM_GETDEFID: return MAKELPARAM(d->defaultId, static_cast<std::uint16_t>(kHasDefId));
    case DM_SETDEFID: SetDefaultId(dialog, wParam); return 1;
    case WM_GETFONT: return static_cast<LRESULT>(static_cast<std::uint16_t>(d->dialogFont));
    case WM_DESTROY: return 0;
    default: return DefWindowProc(dialog, message, wParam, lParam);
  }
}

}  // namespace internal
}  // namespace platform::user
