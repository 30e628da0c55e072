// The select-file dialog; see select_file_dialog.h.
#include "ui/select_file_dialog.h"

#include <array>
#include <cstring>
#include <string>

#include "fs/dialogs/file_dialogs.h"
#include "fs/file_ops.h"
#include "fs/path_parts.h"
#include "platform/dosfs/ansi.h"
#include "platform/gdi/device_context.h"
#include "platform/gdi/gdi_objects.h"
#include "platform/user/controls.h"
#include "platform/user/dialog.h"
#include "platform/user/icons.h"
#include "platform/user/message_box.h"
#include "platform/user/painting.h"
#include "platform/user/window.h"
#include "shell/language_resources.h"
#include "shell/language_texts.h"

namespace ui {

namespace {

namespace user = platform::user;
namespace gdi = platform::gdi;

using shell::kAllFilesFilter;
// Runs a modal dialog whose state lives on the stack of SelectFileDialog and is reached by the
// dialog procedure through a static pointer. On WM_INITDIALOG, Open sizes and shows the dialog,
// runs the search if one was given, and fills the candidate list. Selecting an entry there
// rebuilds the location list, and both lists are drawn here from the text they hold. Update or a
// double click copies the selected path into the caller's buffer and ends the dialog.
constexpr std::size_t kPathRoom = 260;
constexpr std::int32_t kFolderBit = 0x10;

// What the dialog holds for its lifetime. One modal dialog at a time, so one object.
struct SelectFileState {
  // The caller's buffer; its size limits the copy in Choose, terminating zero included.
  std::span<char> chosen;
  std::string prompt;
  // Belongs to the caller. The search and PickFile change it in place, so the caller sees the
  // changes after the dialog closes.
  update::CandidateList* candidates = nullptr;
  CandidateSearch search;
  gdi::HFONT font{};
  // Indexed by id minus 106, so 110 is in slot 4. The ids must stay consecutive.
  std::array<gdi::HICON, 5> icons{};  // 106 to 110
};

// Returns the pointer by reference so that SelectFileDialog can set and restore it. It is null
// while no dialog runs.
SelectFileState*& Current() {
  static SelectFileState* state = nullptr;
  return state;
}

gdi::HICON Icon(std::uint16_t id) { return Current()->icons[id - kProgramFileIcon]; }

// 110 for a folder (or a path whose attributes cannot be read), 106 for a program, else 108.
std::uint16_t FileIconOf(std::string_view path) {
  const std::int32_t attributes = fs::FileGetAttributes(path);
  if (attributes == -1 || (attributes & kFolderBit) != 0) return kFolderEntryIcon;
  return platform::dosfs::AnsiEqualNoCase(fs::SplitPath(path).ext, ".exe") ? kProgramFileIcon : kOtherFileIcon;
}

// A control's rectangle in the dialog's client coordinates, which MoveWindow expects for a child.
// Just the corner is converted; the size is the same in both systems.
gdi::RECT ClientRectOf(user::HWND dialog, user::HWND control) {
  gdi::RECT r;
  user::GetWindowRect(control, r);
  gdi::POINT topLeft{r.left, r.top};
  user::ScreenToClient(dialog, topLeft);
  return {topLeft.x, topLeft.y, topLeft.x + r.Width(), topLeft.y + r.Height()};
}

// Without a prompt the dialog loses the prompt's height; a prompt wider than its control makes it
// taller by as many line heights as the text needs lines. The controls below move with it.
void FitPrompt(user::HWND dialog, std::string_view prompt) {
  const user::HWND control = user::GetDlgItem(dialog, kSelectPromptId);
  const gdi::RECT frame = ClientRectOf(dialog, control);
  int delta = 0;
  int promptHeight = frame.Height();
  if (prompt.empty()) {
    delta = -frame.Height();
    promptHeight = -frame.Height();
  } else {
    gdi::SIZE extent;
    const gdi::HDC dc = user::GetDC(control);
    gdi::GetTextExtentPoint(dc, prompt, extent);
    user::ReleaseDC(control, dc);
    // A text 450 wide in a control 200 wide gives 450 / 200 + 1 = 3 lines; with a line height of
    // 13, delta is 39. A control without width counts as one line, which avoids dividing by zero.
    const int lines = frame.Width() > 0 ? extent.cx / frame.Width() + 1 : 1;
    if (lines > 1) {
      delta = lines * extent.cy;
      promptHeight = lines * extent.cy;
    }
  }
  if (delta != 0) {
    gdi::RECT window;
    user::GetWindowRect(dialog, window);
    user::MoveWindow(dialog, window.left, window.top, window.Width(), window.Height() + delta, false);
    user::MoveWindow(control, frame.left, frame.top, frame.Width(), promptHeight, false);
    // Resizing the dialog kept its top left corner, so the client positions read here are still
    // the old ones and need just delta added.
    for (const int id : {kCandidateListId, kLocationListId, int{user::IDCANCEL}, int{user::IDOK}, kSelectFileButtonId}) {
      const user::HWND moved = user::GetDlgItem(dialog, id);
      const gdi::RECT r = ClientRectOf(dialog, moved);
      user::MoveWindow(moved, r.left, r.top + delta, r.Width(), r.Height(), false);
    }
  }
  if (!prompt.empty()) user::SetDlgItemText(dialog, kSelectPromptId, prompt);
}

// List 1016 for the selected candidate: its drive, each of its folders, its name.
void FillLocation(user::HWND dialog) {
  const user::HWND candidates = user::GetDlgItem(dialog, kCandidateListId);
  const user::HWND location = user::GetDlgItem(dialog, kLocationListId);
  const int selected = user::ListBoxGetCurSel(candidates);
  // Emptied before the selection is checked, so that without a selection no stale path stays on
  // show.
  user::ListBoxResetContent(location);
  if (selected < 0) return;
  const std::string path = user::ListBoxGetText(candidates, selected);
  const fs::PathParts parts = fs::SplitPath(path);
  // C:\Apps\Tool\run.exe becomes the rows C:\, Apps, Tool and run.exe. DrawLocation takes indent
  // and icon from the row number, so this order matters.
  user::ListBoxAddString(location, parts.drive + "\\");
  for (const std::string& folder : fs::FolderNamesOf(path)) user::ListBoxAddString(location, folder);
  user::ListBoxAddString(location, parts.name + parts.ext);
}

// List 1015 from the candidate list, the first entry selected.
void FillCandidates(user::HWND dialog) {
  const user::HWND list = user::GetDlgItem(dialog, kCandidateListId);
  user::ListBoxResetContent(list);
  const update::CandidateList& candidates = *Current()->candidates;
  for (std::size_t i = 0; i < candidates.Count(); ++i) user::ListBoxAddString(list, candidates.Entry(i));
  if (candidates.Count() > 0) {
    // Setting the selection from code sends no LBN_SELCHANGE, so the location list and the OK
    // button are brought up to date here.
    user::ListBoxSetCurSel(list, 0);
    FillLocation(dialog);
    user::EnableWindow(user::GetDlgItem(dialog, user::IDOK), true);
  }
}

// Draws one candidate row. The list entry is the full path, which the icon lookup needs, but just
// the file name is shown.
void DrawCandidate(const user::DRAWITEMSTRUCT& item) {
  const int count = user::ListBoxGetCount(item.hwndItem);
  // An empty list can still ask for its focus to be drawn, with item -1; as an unsigned number
  // that exceeds the count and is turned away here.
  if (count <= 0 || item.itemID >= static_cast<user::UINT>(count)) return;
  const std::string path = user::ListBoxGetText(item.hwndItem, static_cast<int>(item.itemID));
  const std::string text = fs::FileNameOf(path);
  const gdi::HDC dc = item.hDC;
  gdi::SIZE extent;
  gdi::GetTextExtentPoint(dc, text, extent);
  // The first 20 pixels are left to the icon. A name 50 wide gets a highlight from 20 to 74, with
  // its text starting at 22.
  const gdi::RECT highlight{item.rcItem.left + 20, item.rcItem.top, item.rcItem.left + 20 + extent.cx + 4,
                            item.rcItem.bottom};
  const bool selected = (item.itemState & user::ODS_SELECTED) != 0;
  // An unselected row is filled too, with the window colour, which wipes out an earlier highlight
  // or focus frame.
  const gdi::HBRUSH brush = gdi::CreateSolidBrush(gdi::GetSysColor(selected ? gdi::COLOR_HIGHLIGHT : gdi::COLOR_WINDOW));
  gdi::FillRect(dc, highlight, brush);
  gdi::DeleteObject(brush);
  // The text's y is now its baseline: in a row from 0 to 17 it lies at 13. The old alignment is
  // put back below because the device context belongs to the list.
  const unsigned align = gdi::SetTextAlign(dc, gdi::TA_BASELINE);
  if (selected) {
    const gdi::COLORREF color = gdi::SetTextColor(dc, gdi::GetSysColor(gdi::COLOR_HIGHLIGHTTEXT));
    const int mode = gdi::SetBkMode(dc, gdi::TRANSPARENT);
    gdi::TextOut(dc, highlight.left + 2, item.rcItem.bottom - 4, text);
    gdi::SetBkMode(dc, mode);
    gdi::SetTextColor(dc, color);
  } else {
    gdi::TextOut(dc, highlight.left + 2, item.rcItem.bottom - 4, text);
  }
  gdi::SetTextAlign(dc, align);
  gdi::DrawIcon(dc, item.rcItem.left + 1, item.rcItem.top + 1, Icon(FileIconOf(path)));
  // DrawFocusRect inverts pixels, so it has to follow the fill; over an existing frame it would
  // erase it.
  if (item.itemState & user::ODS_FOCUS) gdi::DrawFocusRect(dc, highlight);
}

void DrawLocation(user::HWND dialog, const user::DRAWITEMSTRUCT& item) {
  if (!(item.itemAction & user::ODA_DRAWENTIRE)) return;  // this list shows no selection
  const int count = user::ListBoxGetCount(item.hwndItem);
  if (count <= 0 || item.itemID >= static_cast<user::UINT>(count)) return;
  const int index = static_cast<int>(item.itemID);
  // Row 2 is indented by 32, which puts its icon at 33 and its text at 52 from the row's left
  // edge.
  const int indent = 16 * index;
  const gdi::HDC dc = item.hDC;
  const gdi::HBRUSH brush = gdi::CreateSolidBrush(gdi::GetSysColor(gdi::COLOR_WINDOW));
  gdi::FillRect(dc, item.rcItem, brush);
  gdi::DeleteObject(brush);
  const unsigned align = gdi::SetTextAlign(dc, gdi::TA_BASELINE);
  gdi::TextOut(dc, item.rcItem.left + indent + 20, item.rcItem.bottom - 4,
               user::ListBoxGetText(item.hwndItem, index));
  gdi::SetTextAlign(dc, align);
  std::uint16_t icon = kFolderIcon;
  if (index == 0) {
    icon = kDriveIcon;
  } else if (index == count - 1) {
    // The last row holds just the file's name, so its attributes are looked up by the full path
    // from the candidate list. This relies on the location list showing the current selection.
    const user::HWND candidates = user::GetDlgItem(dialog, kCandidateListId);
    icon = FileIconOf(user::ListBoxGetText(candidates, user::ListBoxGetCurSel(candidates)));
  }
  gdi::DrawIcon(dc, item.rcItem.left + indent + 1, item.rcItem.top + 1, Icon(icon));
}

// Reached from the OK button and from a double click. Without a selection the dialog stays open.
void Choose(user::HWND dialog) {
  const user::HWND list = user::GetDlgItem(dialog, kCandidateListId);
  const int selected = user::ListBoxGetCurSel(list);
  if (selected < 0) return;
  const std::string path = user::ListBoxGetText(list, selected);
  std::span<char> chosen = Current()->chosen;
  // With an empty buffer, size() - 1 below would wrap round to a huge number.
  if (chosen.empty()) return;
  // One byte is kept for the terminating zero: a 260-byte buffer takes 259 characters, and a
  // longer path is cut.
  const std::size_t length = std::min(path.size(), chosen.size() - 1);
  std::memcpy(chosen.data(), path.data(), length);
  chosen[length] = '\0';
  user::EndDialog(dialog, 1);
}

void PickFile(user::HWND dialog) {
  char filter[256] = {};
  shell::LoadFilterText(kAllFilesFilter, filter);
  char picked[kPathRoom] = {};
  // When no file is picked, the candidates and the selection stay as they were.
  if (!fs::AskOpenFileName(dialog, "Select File", picked, filter, "")) return;
  // The picked file replaces the whole list, so FillCandidates selects it as the first entry.
  Current()->candidates->Clear();
  Current()->candidates->Append(picked);
  FillCandidates(dialog);
}

void Open(user::HWND dialog) {
  SelectFileState& state = *Current();
  state.font = shell::GiveNormalWeightFont(dialog);
  for (std::uint16_t id = kProgramFileIcon; id <= kFolderEntryIcon; ++id) {
    state.icons[id - kProgramFileIcon] = user::LoadIcon(platform::module::ProgramInstance(), id);
  }
  // The height must be final before the dialog is centred, and fitting it before it is shown lets
  // the moves skip repainting.
  FitPrompt(dialog, state.prompt);
  shell::CenterWithThreeDLook(dialog);
  user::ShowWindow(dialog, user::SW_SHOW);
  user::UpdateWindow(dialog);
  // Still inside WM_INITDIALOG, so the dialog's own message loop has not started. The dialog was
  // therefore shown and painted first, and the search has to pump messages itself.
  if (state.search) state.search(*state.candidates, dialog);
  // With nothing to choose, OK is disabled; FillCandidates enables it again once the list has an
  // entry.
  if (state.candidates->Count() == 0) user::EnableWindow(user::GetDlgItem(dialog, user::IDOK), false);
  FillCandidates(dialog);
}

}  // namespace

int SelectFileDialog(user::HWND owner, std::span<char> chosen, std::string_view prompt,
                     update::CandidateList& candidates, const CandidateSearch& search) {
  SelectFileState state;
  state.chosen = chosen;
  state.prompt = std::string(prompt);
  state.candidates = &candidates;
  state.search = search;
  // Keeps the pointer of a dialog that may already be running, so a nested call hands it back. The
  // restore below also stops Current() from pointing at this stack object after the return.
  SelectFileState* const outer = Current();
  Current() = &state;
  const int result = user::DialogBoxParam(shell::Language().module, kSelectFileDialogId, owner, SelectFileDialogProc, 0);
  Current() = outer;
  // Repaints at once what the dialog had covered, before the caller goes on with other work.
  if (owner != user::kNoWindow) user::UpdateWindow(owner);
  return result;
}

bool SelectFileDialogProc(user::HWND dialog, user::UINT message, user::WPARAM wParam, user::LPARAM lParam) {
  SelectFileState* state = Current();
  if (!state) return false;
  switch (message) {
    case user::WM_INITDIALOG:
      Open(dialog);
      return true;
    case user::WM_MEASUREITEM:
      // For a list with rows of fixed height this arrives before WM_INITDIALOG, so it must not
      // depend on anything that Open sets up.
      reinterpret_cast<user::MEASUREITEMSTRUCT*>(lParam)->itemHeight = kSelectItemHeight;
      return true;
    case user::WM_DRAWITEM: {
      const auto& item = *reinterpret_cast<const user::DRAWITEMSTRUCT*>(lParam);
      if (item.CtlID == kCandidateListId) DrawCandidate(item);
      if (item.CtlID == kLocationListId) DrawLocation(dialog, item);
      return true;
    }
    case user::WM_COMMAND: {
      // Here wParam is the bare control id and the notification code is the high word of lParam;
      // Win32 itself packs both into wParam.
      const std::uint16_t code = user::HIWORD(lParam);
      switch (wParam) {
        case user::IDOK: Choose(dialog); return true;
        case user::IDCANCEL: user::EndDialog(dialog, 2); return true;
        case kSelectFileButtonId: PickFile(dialog); return true;
        case kCandidateListId:
          if (code == user::LBN_DBLCLK) Choose(dialog);
          if (code == user::LBN_SELCHANGE) {
            FillLocation(dialog);
            user::EnableWindow(user::GetDlgItem(dialog, user::IDOK), true);
          }
          return true;
        default: return false;
      }
    }
    case user::WM_CLOSE:
      // Goes through the Cancel command, so closing also ends the dialog with 2.
      shell::PostCancelCommand(dialog);
      return true;
    case user::WM_DESTROY:
      shell::DeleteDialogFont(state->font);
      for (gdi::HICON& icon : state->icons) {
        // A slot is empty when its icon was not loaded. Clearing each slot afterwards leaves no
        // destroyed handle behind.
        if (icon != gdi::HICON{}) gdi::DestroyIcon(icon);
        icon = gdi::HICON{};
      }
      return false;
    default: return false;
  }
}

}  // namespace ui
