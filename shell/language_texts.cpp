// The language library's texts, the title, filter lists, diagnostics, centring and the common
// preparation of dialogs.
#include "shell/language_texts.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "platform/gdi/gdi_objects.h"
#include "platform/user/ctl3d.h"
#include "platform/user/dialog.h"
#include "platform/user/message_box.h"
#include "platform/user/message_queue.h"
#include "platform/user/window.h"
#include "platform/user/wsprintf.h"
#include "shell/language_resources.h"

namespace shell {
namespace {

namespace user = platform::user;
namespace gdi = platform::gdi;
namespace module = platform::module;

// Supplies the shell's dialogs with their texts, position and fonts. Strings come from the module
// held in the one shared LanguageLibrary, except the title, which comes from the program instance
// and is cached in a static buffer. Preparing a dialog gives its controls a normal-weight font,
// centres it and applies the 3-D look. The font handle passes to the caller, who keeps it while
// the controls use it and then hands it to DeleteDialogFont.
constexpr std::size_t kStringBuffer = 256;

std::array<char, kStringBuffer>& TitleBuffer() {
  static std::array<char, kStringBuffer> title{};
  return title;
}

}  // namespace

LanguageLibrary& Language() {
  static LanguageLibrary library;
  return library;
}

// The room is the size of the buffer given to LoadString, and a negative result counts as an empty
// string.
std::string LoadLanguageString(std::uint16_t id, std::size_t room) {
  std::vector<char> buffer(room, '\0');
  const int length = module::LoadString(Language().module, id, buffer.data(), static_cast<int>(buffer.size()));
  return std::string(buffer.data(), static_cast<std::size_t>(std::max(length, 0)));
}

// The room limits only the loaded format; the expanded text may be longer.
std::string FormatLanguageString(std::uint16_t id, std::string_view argument, std::size_t room) {
  return user::wsprintf(LoadLanguageString(id, room), {argument});
}

// An empty first character marks the title as not loaded, so a failed load is tried again on the
// next call. The pointer leads into the static buffer, whose contents ForgetAppTitle clears.
const char* GetAppTitle() {
  auto& title = TitleBuffer();
  if (title[0] == '\0') {
    module::LoadString(module::ProgramInstance(), kAppTitleText, title.data(), static_cast<int>(title.size()));
  }
  return title.data();
}

void ForgetAppTitle() { TitleBuffer().fill('\0'); }

bool LoadFilterText(std::uint16_t id, std::span<char> buffer) {
  std::array<char, kStringBuffer> text{};
  module::LoadString(Language().module, id, text.data(), static_cast<int>(text.size()));
  const std::size_t length = std::strlen(text.data());
  // A list that does not fit with its NUL is refused whole, since a cut one would lose its end
  // mark.
  if (length == 0 || length >= buffer.size()) {
    // An empty list: one empty string (and its partner NUL where there is room).
    if (!buffer.empty()) buffer[0] = '\0';
    if (buffer.size() > 1) buffer[1] = '\0';
    return false;
  }
  std::memcpy(buffer.data(), text.data(), length + 1);
  // The bars become the separators of a NUL-separated list. "All Files (*.*)|*.*||" has 21
  // characters and needs 22 bytes; its last two bars and the copied terminator end the list.
  std::replace(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(length), '|', '\0');
  return true;
}

// Only an absent caption gives the default; an empty one is passed on as it is.
int ShowDiagnostic(std::string_view text, std::optional<std::string_view> caption) {
  return user::MessageBox(user::kNoWindow, text, caption ? *caption : std::string_view("DebugStr"), user::MB_OK);
}

void CenterWindow(user::HWND window) {
  user::HWND parent = user::GetParent(window);
  if (parent == user::kNoWindow) parent = user::GetDesktopWindow();
  user::RECT own, around;
  if (!user::GetWindowRect(window, own) || !user::GetWindowRect(parent, around)) return;
  const int width = own.Width();
  const int height = own.Height();
  // A window 300 wide in a parent 800 wide starts 250 from the parent's left edge; one wider than
  // its parent starts to the left of it.
  const int x = around.left + (around.Width() - width) / 2;
  const int y = around.top + (around.Height() - height) / 2;
  user::MoveWindow(window, x, y, width, height, false);
}

// Returns a new font that the caller must delete, or a null handle if the dialog has no readable
// font. Only the direct children receive it; the dialog's own font stays.
gdi::HFONT GiveNormalWeightFont(user::HWND dialog) {
  const auto current = gdi::HFONT{static_cast<std::uint16_t>(user::SendMessage(dialog, user::WM_GETFONT))};
  gdi::LOGFONT description;
  if (current == gdi::HFONT{} || !gdi::GetObject(current, description)) return gdi::HFONT{};
  description.lfWeight = gdi::FW_NORMAL;
  const gdi::HFONT font = gdi::CreateFontIndirect(description);
  if (const user::Window* d = user::FindWindow(dialog)) {
    // Iterates over a copy, so a change to the child list during a WM_SETFONT message cannot upset
    // the loop.
    const auto children = d->children;
    for (user::HWND child : children) {
      user::SendMessage(child, user::WM_SETFONT, static_cast<user::WPARAM>(font), 0);
    }
  }
  return font;
}

void CenterWithThreeDLook(user::HWND dialog) {
  CenterWindow(dialog);
  user::Ctl3dSubclassDlg(dialog, user::CTL3D_ALL);
}

gdi::HFONT PrepareDialog(user::HWND dialog) {
  const gdi::HFONT font = GiveNormalWeightFont(dialog);
  CenterWithThreeDLook(dialog);
  return font;
}

// Posted, not sent: the caller carries on before the dialog handles the command.
void PostCancelCommand(user::HWND dialog) { user::PostMessage(dialog, user::WM_COMMAND, user::IDCANCEL, 0); }

// Clearing the caller's handle makes a second call harmless.
void DeleteDialogFont(gdi::HFONT& font) {
  if (font != gdi::HFONT{}) gdi::DeleteObject(font);
  font = gdi::HFONT{};
}

}  // namespace shell
