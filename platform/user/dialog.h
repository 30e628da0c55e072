// Dialogs from Win16 templates: creation (modeless), DialogBox (modal, with its own message loop),
// the dialog manager's keyboard handling, and the calls that reach controls by id.
//
// Units: a template measures in dialog units. The dialog's font is made from the template's face and
// point size (on a 96-dpi screen, bold, as 16-bit Windows makes dialog fonts), and its base units
// come from that font as the display measures it: the average width of "A".."Z" "a".."z" (the
// extent of the 52 letters divided by 26, plus one, halved) and the character cell's height. A
// horizontal unit is a quarter of the first, a vertical unit an eighth of the second, each rounded
// as MulDiv rounds. The template's x and y place the client area relative to the owner's client
// area, and its cx and cy are the client area's size.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/gdi/gdi_types.h"
#include "platform/module/dialog_template.h"
#include "platform/module/module_registry.h"
#include "platform/user/messages.h"
#include "platform/user/window.h"

namespace platform::user {

// The new dialog, or kNoWindow when the template is missing or malformed or the procedure ended it
// during WM_INITDIALOG... (a modeless dialog that ended itself still exists until destroyed).
HWND CreateDialogParam(module::ModuleHandle module, std::uint16_t templateId, HWND owner, DLGPROC proc,
                       LPARAM param);
HWND CreateDialogIndirectParam(module::ModuleHandle module, const module::DialogTemplate& dialogTemplate,
                               std::uint16_t templateId, HWND owner, DLGPROC proc, LPARAM param);
// Runs the dialog modally: the owner is disabled, the dialog shown, and messages handled until
// EndDialog. Returns the result given to EndDialog, or -1 when the dialog could not be made.
int DialogBoxParam(module::ModuleHandle module, std::uint16_t templateId, HWND owner, DLGPROC proc, LPARAM param);
int DialogBoxIndirectParam(module::ModuleHandle module, const module::DialogTemplate& dialogTemplate,
                           std::uint16_t templateId, HWND owner, DLGPROC proc, LPARAM param);
bool EndDialog(HWND dialog, int result);

HWND GetDlgItem(HWND dialog, int id);
bool SetDlgItemText(HWND dialog, int id, std::string_view ansi);
std::string GetDlgItemText(HWND dialog, int id);

// Handles a message meant for the dialog or one of its controls: Escape becomes IDCANCEL, Enter the
// default button's command (or the focused push button's), Tab moves the focus; anything else is
// dispatched. False for messages of other windows.
bool IsDialogMessage(HWND dialog, const MSG& message);

// Whether the window system can make a template item's control: a button, static, edit control or
// list box, by class byte or by name. A template with any other control does not appear at all.
bool CanMakeControl(const module::DialogItem& item);

// Dialog units of the dialog to pixels.
bool MapDialogRect(HWND dialog, RECT& rect);
// The base units of a font as the display in force measures it.
gdi::SIZE DialogBaseUnits(const gdi::LOGFONT& font);
// The description of the font that a template asks for (bold, 96 dpi).
gdi::LOGFONT TemplateFont(const module::DialogFont& font);
// Rounds as Windows' MulDiv: number * numerator / denominator, halves away from zero.
int MulDiv(int number, int numerator, int denominator);

}  // namespace platform::user
