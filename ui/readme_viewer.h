// The readme viewer: a modal dialog (template 12029 of the language library, "Please Read This" in
// English) that shows the vendor's text in a read-only edit control, with Continue, Save As (a copy
// of the text file wherever the person wants) and Print.
//
// The text is read once, when the dialog is made; Save As and Print work on the file itself. At most
// the first 65,534 bytes are shown (the edit control's limit), unchanged: no conversion of line
// ends or characters; the text ends at its first NUL byte, as a NUL-terminated text does. Printing
// goes to the host's spooler (text_printer.h); the Print button is disabled when there is none.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/gdi/gdi_types.h"
#include "platform/user/messages.h"
#include "shell/language_resources.h"

namespace ui {

using shell::kReadmeDialogId;
inline constexpr int kReadmeSaveAsId = 1000;
inline constexpr int kReadmePrintId = 1001;
inline constexpr int kReadmeTextId = 1006;
using shell::kReadmeFilterString;
inline constexpr std::size_t kReadmeLimit = 65534;

// What the viewer holds while it is open; there is at most one.
struct ReadmeViewer {
  std::string path;             // the readme's DOS path, set by ShowReadme for the dialog's lifetime
  platform::gdi::HFONT font{};  // the normal-weight font the dialog made for its controls
};
ReadmeViewer& CurrentReadme();

// Stores the path, runs the dialog modally, then asks the owner (if any) to repaint at once.
// ShowReadme ignores the result; RunReadme returns it: 1 for Continue, 2 for a close or Escape, -1
// when the dialog could not be made (the run goes on as after a close).
void ShowReadme(platform::user::HWND owner, std::string_view textPath);
int RunReadme(platform::user::HWND owner, std::string_view textPath);

// Puts the file's first 65,534 bytes into control 1006; leaves it empty when the file cannot be
// opened or read.
void LoadReadmeText(platform::user::HWND dialog, std::string_view path);
// Whether the host has a print spooler (lp or lpr).
bool PrintAvailable();
// Starts printing the readme file; nothing is reported.
void PrintReadme(platform::user::HWND dialog);
// Asks where to save a copy ("readme.txt" proposed, the text filter), creates that file and copies
// the readme file onto it. A cancel, a file that cannot be made or a failed copy end it silently;
// a failed copy leaves no empty file behind, and the readme file itself chosen as the destination
// is left as it is.
void SaveReadmeAs(platform::user::HWND dialog);

bool ReadmeDialogProc(platform::user::HWND dialog, platform::user::UINT message, platform::user::WPARAM wParam,
                      platform::user::LPARAM lParam);

}  // namespace ui
