// The readme viewer.
#include "ui/readme_viewer.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "fs/dialogs/file_dialogs.h"
#include "fs/file_ops.h"
#include "platform/kernel/file_io.h"
#include "platform/user/dialog.h"
#include "platform/user/message_box.h"
#include "platform/user/painting.h"
#include "platform/user/window.h"
#include "shell/language_texts.h"
#include "ui/text_printer.h"

namespace ui {
namespace {

namespace user = platform::user;

constexpr std::size_t kFilterBuffer = 256;
constexpr std::size_t kPathBuffer = 260;

}  // namespace

ReadmeViewer& CurrentReadme() {
  static ReadmeViewer viewer;
  return viewer;
}

void ShowReadme(user::HWND owner, std::string_view textPath) { RunReadme(owner, textPath); }

int RunReadme(user::HWND owner, std::string_view textPath) {
  CurrentReadme().path = std::string(textPath);
  const int result = user::DialogBoxParam(shell::Language().module, kReadmeDialogId, owner, ReadmeDialogProc, 0);
  if (owner != user::kNoWindow) user::UpdateWindow(owner);
  return result;
}

void LoadReadmeText(user::HWND dialog, std::string_view path) {
  const fs::FileRef file = fs::FileOpen(path, platform::kernel::OF_READ);
  if (file == fs::kBadFileRef) return;
  const std::int32_t length = fs::FileSeek(file, 0, 2);
  fs::FileSeek(file, 0, 0);
  if (length < 0) {
    fs::FileClose(file);
    return;
  }
  // A longer file shows its first 65,534 bytes: the count stays a 16-bit one, and 0xFFFF stays the
  // read's failure value.
  const auto wanted = static_cast<std::uint16_t>(std::min<std::size_t>(static_cast<std::size_t>(length), kReadmeLimit));
  std::string text(wanted, '\0');
  const std::uint16_t got = fs::FileReadSmall(file, text.data(), wanted);
  text.resize(got <= wanted ? got : 0);
  text.resize(std::strlen(text.c_str()));
  user::SetDlgItemText(dialog, kReadmeTextId, text);
  fs::FileClose(file);
}

bool PrintAvailable() { return FindPrintProgram().has_value(); }

void PrintReadme(user::HWND /*dialog*/) {
  // Notepad was given the path on a command line of at most 259 characters and without quotes; an
  // argument vector has neither limit, so long paths and paths with spaces print too.
  if (const auto host = fs::HostFileOf(CurrentReadme().path)) StartPrintJob(*host);
}

void SaveReadmeAs(user::HWND dialog) {
  std::array<char, kFilterBuffer> filter{};
  shell::LoadFilterText(kReadmeFilterString, filter);
  std::array<char, kPathBuffer> name{};
  std::strcpy(name.data(), "readme.txt");
  if (fs::AskSaveFileName(dialog, "", name, filter, "") == 0) return;
  const std::string chosen(name.data());
  const std::string& readme = CurrentReadme().path;
  // Creating the destination empties it; were it the readme file itself, the copy would then copy
  // nothing and the text would be lost. The file is already where the person wants it.
  if (fs::IsSameFile(readme, chosen)) return;
  const fs::FileRef made = fs::FileCreate(chosen, platform::kernel::kNormal);
  if (made == fs::kBadFileRef) return;
  fs::FileClose(made);
  // An empty file under the chosen name would pass for a copy.
  if (fs::FileCopy(readme, chosen) == 0) fs::FileDelete(chosen);
}

bool ReadmeDialogProc(user::HWND dialog, user::UINT message, user::WPARAM wParam, user::LPARAM /*lParam*/) {
  ReadmeViewer& viewer = CurrentReadme();
  switch (message) {
    case user::WM_INITDIALOG:
      viewer.font = shell::GiveNormalWeightFont(dialog);
      if (!PrintAvailable()) user::EnableWindow(user::GetDlgItem(dialog, kReadmePrintId), false);
      shell::CenterWithThreeDLook(dialog);
      LoadReadmeText(dialog, viewer.path);
      return true;
    case user::WM_COMMAND:
      switch (wParam) {
        case user::IDOK:
        case user::IDCANCEL: user::EndDialog(dialog, wParam); return true;
        case kReadmeSaveAsId: SaveReadmeAs(dialog); return true;
        case kReadmePrintId: PrintReadme(dialog); return true;
        default: return false;
      }
    case user::WM_CLOSE: shell::PostCancelCommand(dialog); return true;
    case user::WM_DESTROY: shell::DeleteDialogFont(viewer.font); return false;
    default: return false;
  }
}

}  // namespace ui
