// The file dialogs on their two paths.
#include "fs/dialogs/file_dialogs.h"

#include <string>

#include "fs/file_ops.h"
#include "fs/thirty_two_bit_services.h"
#include "platform/commdlg/common_dialogs.h"

namespace fs {
namespace {

namespace commdlg = platform::commdlg;

// The 16-bit flags: file-must-exist, hide-read-only and overwrite-prompt for opening; the last two
// for saving.
constexpr std::uint32_t kOpenFlags = commdlg::OFN_FILEMUSTEXIST | commdlg::OFN_HIDEREADONLY | commdlg::OFN_OVERWRITEPROMPT;
constexpr std::uint32_t kSaveFlags = commdlg::OFN_HIDEREADONLY | commdlg::OFN_OVERWRITEPROMPT;

// The filter list again, with exactly its terminating NULs, so that the library never reads past it.
std::string TerminatedFilter(std::span<const char> filter) {
  // Two NULs mark each pair and one more ends the list, so a single pair of "All Files (*.*)" and
  // "*.*" becomes 15 + 1 + 3 + 1 + 1 = 21 characters.
  std::string list;
  for (const auto& [description, pattern] : commdlg::ParseFilterList(filter)) {
    list += description;
    list += '\0';
    list += pattern;
    list += '\0';
  }
  list += '\0';
  return list;
}

int Ask(bool save, platform::user::HWND owner, std::string_view title, std::span<char> file,
        std::span<const char> filter, std::string_view initialDir) {
  // With no buffer there is nowhere to put a path, so this counts as no choice on either path.
  if (file.empty()) return 0;
  const CompanionLibrary& companion = Services32().companion;
  // Null when the library did not supply the function; the test below then falls through to the
  // 16-bit dialog.
  const FileDialog32Proc dialog32 = save ? companion.getSaveFileName32 : companion.getOpenFileName32;
  if (Use32BitServices() && dialog32) {
    // Must be in place before the call into the library below.
    TheCompanionDialogs() = commdlg::CompanionFileDialog;
    // A string_view need not end in a NUL, so the C interface gets copies, which live until the
    // call has returned.
    const std::string titleText(title);
    const std::string folder(initialDir);
    const std::string list = TerminatedFilter(filter);
    // The window handle is cut to 16 bits, empty texts go as null, and whatever non-zero result
    // comes back is reduced to 1.
    return dialog32(static_cast<std::uint16_t>(owner), title.empty() ? nullptr : titleText.c_str(), file.data(),
                    static_cast<std::uint32_t>(file.size()), list.c_str(), initialDir.empty() ? nullptr : folder.c_str()) != 0
               ? 1
               : 0;
  }
  commdlg::OPENFILENAME request;
  request.hwndOwner = owner;
  request.filter = filter;
  request.file = file;
  request.initialDir = initialDir;
  request.title = title;
  // Only this request carries flags; the 32-bit call above passes none.
  request.flags = save ? kSaveFlags : kOpenFlags;
  request.longNames = false;
  return (save ? commdlg::GetSaveFileName(request) : commdlg::GetOpenFileName(request)) ? 1 : 0;
}

}  // namespace

int AskOpenFileName(platform::user::HWND owner, std::string_view title, std::span<char> file,
                    std::span<const char> filter, std::string_view initialDir) {
  return Ask(false, owner, title, file, filter, initialDir);
}

int AskSaveFileName(platform::user::HWND owner, std::string_view title, std::span<char> file,
                    std::span<const char> filter, std::string_view initialDir) {
  return Ask(true, owner, title, file, filter, initialDir);
}

}  // namespace fs
