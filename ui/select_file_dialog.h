// The select-file dialog (template 12036 of the language library): the update's prompt, the list of
// candidate files with their icons, the location of the selected one as a small tree of drive,
// folders and file, and a button for picking a file that the list does not hold.
//
// It is modal. When given a search, it runs it once it is on screen, as the owner of the search
// window. The search is handed in rather than called by name because the disk search belongs to the
// update procedure, a floor above the dialogs. The icons are the executable's own (106 to 110), not
// the language library's.
#pragma once

#include <functional>
#include <span>
#include <string_view>

#include "platform/user/messages.h"
#include "platform/user/window_handle.h"
#include "shell/language_resources.h"
#include "update/file/candidate_list.h"

namespace ui {

using shell::kSelectFileDialogId;
inline constexpr int kSelectPromptId = 901;
inline constexpr int kCandidateListId = 1015;
inline constexpr int kLocationListId = 1016;
inline constexpr int kSelectFileButtonId = 1002;
inline constexpr int kSelectItemHeight = 17;

// Icon groups of the executable's resources.
inline constexpr std::uint16_t kProgramFileIcon = 106;
inline constexpr std::uint16_t kDriveIcon = 107;
inline constexpr std::uint16_t kOtherFileIcon = 108;
inline constexpr std::uint16_t kFolderIcon = 109;
inline constexpr std::uint16_t kFolderEntryIcon = 110;

// Fills the list with the files found on disk, showing its search window owned by `owner` (the
// dialog).
using CandidateSearch = std::function<void(update::CandidateList& list, platform::user::HWND owner)>;

// 1 when the user chose Update with an entry selected (`chosen`, 260 bytes, then holds its full
// path); 2 when the user cancelled; -1 when the dialog cannot be made. `candidates` may be filled
// by `search` (none: no search) and replaced by a file picked with Select File...
int SelectFileDialog(platform::user::HWND owner, std::span<char> chosen, std::string_view prompt,
                     update::CandidateList& candidates, const CandidateSearch& search);

bool SelectFileDialogProc(platform::user::HWND dialog, platform::user::UINT message, platform::user::WPARAM wParam,
                          platform::user::LPARAM lParam);

}  // namespace ui
