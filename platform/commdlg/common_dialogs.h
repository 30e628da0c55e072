// The common open and save dialogs, in their 16-bit form (8.3 names) and their 32-bit form (long
// names, reached by the companion library through the platform services it is handed).
//
// The display shows a chooser and says what the person picked; the rules are applied here, the same
// for every display: a file that must exist is checked (and the dialog shown again, after a message,
// when it does not), a save over an existing file is confirmed with Yes and No, and the path is
// written to the caller's buffer only when it fits.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/user/window_handle.h"

namespace platform::commdlg {

enum OpenFileFlags : std::uint32_t {
  OFN_READONLY = 0x0001,
  OFN_OVERWRITEPROMPT = 0x0002,
  OFN_HIDEREADONLY = 0x0004,
  OFN_PATHMUSTEXIST = 0x0800,
  OFN_FILEMUSTEXIST = 0x1000,
};

struct OPENFILENAME {
  user::HWND hwndOwner = user::kNoWindow;
  // Pairs of NUL-terminated strings (description, patterns separated by ';'), ended by an empty
  // string; read no further than the span.
  std::span<const char> filter;
  // In: the proposed name, NUL-terminated. Out: the chosen path, when it fits.
  std::span<char> file;
  std::string_view initialDir;  // a DOS path; empty: the current directory
  std::string_view title;       // empty: "Open" or "Save As"
  std::uint32_t flags = 0;
  bool longNames = false;       // the 32-bit dialog; the 16-bit one returns 8.3 paths
};

// True when the person chose a file; its DOS path is then in `file`.
bool GetOpenFileName(OPENFILENAME& request);
bool GetSaveFileName(OPENFILENAME& request);

// Why the last dialog returned false: 0 when the person cancelled, FNERR_BUFFERTOOSMALL when the
// chosen path did not fit.
inline constexpr std::uint32_t FNERR_BUFFERTOOSMALL = 0x3003;
std::uint32_t CommDlgExtendedError();

std::vector<std::pair<std::string, std::string>> ParseFilterList(std::span<const char> filter);

// The dialog service of the companion library's GetOpenFileName32 and GetSaveFileName32 (the
// 32-bit dialogs): the open dialog accepts only an existing file, the save dialog asks before
// replacing one, neither shows a read-only box. Returns 1 when a file was chosen.
std::int32_t CompanionFileDialog(std::int32_t save, std::uint32_t owner, const char* title, char* file,
                                 std::uint32_t size, const char* filter, const char* initialDir);

}  // namespace platform::commdlg
