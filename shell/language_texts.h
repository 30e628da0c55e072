// The language library and the small operations through which its texts and dialogs are used:
// the application title, filter lists, diagnostic boxes, centring, and the preparation that every
// dialog of the runtime makes of itself.
//
// The library is loaded once by the driver, which records its handle here; every localised string
// and dialog is read from it while it is loaded.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/gdi/gdi_types.h"
#include "platform/module/module_registry.h"
#include "platform/user/window_handle.h"

namespace shell {

struct LanguageLibrary {
  platform::module::ModuleHandle module;  // above 32 while loaded
  bool Loaded() const { return module.IsModule(); }
};

// The program's language library (none until the driver loads it).
LanguageLibrary& Language();

// The buffer a language string is loaded into; string 9 has one of 260 bytes.
inline constexpr std::size_t kLanguageStringRoom = 256;

// String `id` of the language library as the runtime loads it: into `room` bytes, at most room - 1
// characters; a missing string is empty.
std::string LoadLanguageString(std::uint16_t id, std::size_t room = kLanguageStringRoom);
// That string formatted by wsprintf with `argument`, as the runtime formats its one-argument
// messages: the argument in place of %s, "%%" shown as "%".
std::string FormatLanguageString(std::uint16_t id, std::string_view argument, std::size_t room = kLanguageStringRoom);

// The application title, "Updater QARN": string 3 of the executable's own resources (not the
// language library's), read into a process-wide buffer of 256 bytes the first time it is needed.
const char* GetAppTitle();
// Empties the title's buffer, as at program start (tests).
void ForgetAppTitle();

// Loads string `id` of the language library as a filter list: every '|' becomes a NUL, so that
// "All Files (*.*)|*.*||" becomes the pair "All Files (*.*)", "*.*" and the empty string that ends a
// list. False, with an empty list in the buffer, when the string is empty or its length is the
// buffer's size or more.
bool LoadFilterText(std::uint16_t id, std::span<char> buffer);

// A message box without owner, with an OK button and the caption "DebugStr" unless one is given.
int ShowDiagnostic(std::string_view text, std::optional<std::string_view> caption = std::nullopt);

// Moves a window to the middle of its parent (or owner), else of the screen, keeping its size and
// without repainting. Each halving truncates toward zero, so a window larger than its parent sits
// at a negative offset of half the difference.
void CenterWindow(platform::user::HWND window);

// The preparation of every dialog of the runtime, when it is created:
// a normal-weight (400) copy of the dialog's font, given to every control without redrawing
// (returned, 0 when the dialog has no font or its description cannot be read; the dialog deletes
// it when it is destroyed)...
platform::gdi::HFONT GiveNormalWeightFont(platform::user::HWND dialog);
// ...then centring with CenterWindow and the 3-D look of the dialog and its controls...
void CenterWithThreeDLook(platform::user::HWND dialog);
// ...or all of it at once.
platform::gdi::HFONT PrepareDialog(platform::user::HWND dialog);
// A close request from the frame becomes the command of control 2 (Cancel), posted to the dialog.
void PostCancelCommand(platform::user::HWND dialog);
// Deletes the font that PrepareDialog made (nothing for 0) and forgets it.
void DeleteDialogFont(platform::gdi::HFONT& font);

}  // namespace shell
