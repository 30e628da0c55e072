// The common open and save dialogs.
#include "platform/commdlg/common_dialogs.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "platform/dosfs/dos_path.h"
#include "platform/kernel/file_io.h"
#include "platform/user/display_backend.h"
#include "platform/user/message_box.h"

namespace platform::commdlg {
namespace {

// A person can keep choosing names that are refused; a backend that keeps answering the same
// refused name is stopped after this many rounds.
constexpr int kMaxRounds = 100;
// Bounds the search for the end of a filter list that arrives as a bare pointer with no size.
constexpr std::size_t kMaxFilterBytes = 65536;

// Shared by both dialogs and reset as each one starts, so it speaks only for the latest.
std::uint32_t gLastError = 0;

// Without a NUL the view covers the whole buffer. It points into the buffer and must not outlive
// it.
std::string_view FirstString(std::span<const char> buffer) {
  const auto end = std::find(buffer.begin(), buffer.end(), '\0');
  return {buffer.data(), static_cast<std::size_t>(end - buffer.begin())};
}

// The view for looking names up; ShownPath picks its own for the path it returns.
dosfs::NameView ViewOf(const OPENFILENAME& request) {
  return request.longNames ? dosfs::NameView::kLong : kernel::SixteenBitView();
}

// A host path as this dialog shows paths: through the drive that holds it, with the names the
// dialog shows (long, or 8.3). A name that does not exist yet (a save) is kept as it was typed,
// after its folder.
std::optional<std::string> ShownPath(const std::filesystem::path& host, const std::string& typedLeaf, bool exists,
                                     const OPENFILENAME& request) {
  // The 16-bit dialog asks for short names outright here, whatever SixteenBitView says, because
  // its callers expect 8.3 paths.
  const dosfs::NameView view = request.longNames ? dosfs::NameView::kLong : dosfs::NameView::kShort;
  if (exists) {
    if (auto dos = dosfs::ToDosPath(host, view)) return dos;
  }
  auto folder = dosfs::ToDosPath(host.parent_path(), view);
  if (!folder) return std::nullopt;
  // Joins without doubling the separator: `C:\APP` and `new.txt` give `C:\APP\new.txt`.
  if (!folder->empty() && folder->back() != '\\') *folder += '\\';
  return *folder + typedLeaf;
}

// The DOS path of what the person chose.
std::optional<std::string> DosPathOf(const user::FileDialogAnswer& answer, const OPENFILENAME& request) {
  if (answer.kind == user::FileDialogAnswer::Kind::kDosPath) {
    const auto parsed = dosfs::ParseDosPath(answer.path);
    if (!parsed) return std::nullopt;
    const std::string typed = dosfs::FormatDosPath(*parsed);
    const auto resolved = dosfs::Resolve(typed, ViewOf(request), dosfs::Leaf::kMayBeNew);
    // A path that leads nowhere, or one that names no file or folder below the root, goes back in
    // its normal form. The second test also keeps `components.back()` below from reading an empty
    // list.
    if (!resolved || parsed->components.empty()) return typed;
    return ShownPath(resolved->host, parsed->components.back(), resolved->exists, request).value_or(typed);
  }
  const std::filesystem::path host(answer.path);
  // With an error code the test does not throw; a file that cannot be examined counts as one that
  // does not exist.
  std::error_code error;
  const bool exists = std::filesystem::exists(host, error);
  return ShownPath(host, host.filename().string(), exists, request);
}

// A folder does not count as a file, so an open that needs an existing file refuses it and a save
// does not ask to replace it.
bool IsExistingFile(std::string_view dosPath, dosfs::NameView view) {
  const auto resolved = dosfs::Resolve(dosPath, view);
  return resolved && resolved->exists && !std::filesystem::is_directory(resolved->host);
}

// Shows the chooser until an answer passes the rules, the person cancels or the rounds run out.
// The caller's buffer is written only on the way to returning true.
bool Run(OPENFILENAME& request, bool save) {
  gLastError = 0;
  user::FileDialogRequest shown;
  shown.save = save;
  shown.owner = request.hwndOwner;
  shown.title = request.title.empty() ? std::string(save ? "Save As" : "Open") : std::string(request.title);
  shown.filters = ParseFilterList(request.filter);
  shown.longNames = request.longNames;
  // Copied before the loop, since the same buffer later receives the chosen path.
  shown.fileName = std::string(FirstString(request.file));
  const dosfs::NameView view = ViewOf(request);
  shown.initialDir = request.initialDir.empty() ? std::string() : std::string(request.initialDir);
  auto folder = request.initialDir.empty() ? std::nullopt : dosfs::Resolve(request.initialDir, view);
  // A start folder that is missing or cannot be resolved gives way to the current directory, but
  // only for the host path; `initialDir` still carries the caller's text.
  if (!folder || !folder->exists) folder = dosfs::Resolve(dosfs::CurrentDirectory(), dosfs::NameView::kLong);
  if (folder) shown.initialDirHost = folder->host.string();

  for (int round = 0; round < kMaxRounds; ++round) {
    const user::FileDialogAnswer answer = user::CurrentDisplay().ShowFileDialog(shown);
    if (answer.kind == user::FileDialogAnswer::Kind::kCancelled) return false;
    const auto path = DosPathOf(answer, request);
    // There is no DOS path to propose here, so the message shows the raw answer and the next round
    // keeps the earlier file name.
    if (!path) {
      user::MessageBox(request.hwndOwner, answer.path + "\nThis file is on no drive of this machine.", shown.title,
                       user::MB_OK | user::MB_ICONEXCLAMATION);
      continue;
    }
    const bool exists = IsExistingFile(*path, view);
    if (!save && (request.flags & OFN_FILEMUSTEXIST) && !exists) {
      user::MessageBox(request.hwndOwner, *path + "\nFile not found.\nPlease verify the correct path and file name are given.",
                       shown.title, user::MB_OK | user::MB_ICONEXCLAMATION);
      // The refused path becomes the next proposal, so the person can correct it instead of typing
      // it again.
      shown.fileName = *path;
      continue;
    }
    // The order of the tests matters: the question is asked only when a save would really replace
    // a file. Any answer but Yes leads back to the chooser.
    if (save && (request.flags & OFN_OVERWRITEPROMPT) && exists &&
        user::MessageBox(request.hwndOwner, *path + " already exists.\nDo you want to replace it?", shown.title,
                         user::MB_YESNO | user::MB_ICONEXCLAMATION) != user::IDYES) {
      shown.fileName = *path;
      continue;
    }
    // The extra byte is for the NUL: `C:\APP\EDIT.EXE` has 15 characters and needs a buffer of 16.
    if (path->size() + 1 > request.file.size()) {
      gLastError = FNERR_BUFFERTOOSMALL;
      return false;
    }
    std::memcpy(request.file.data(), path->c_str(), path->size() + 1);
    return true;
  }
  // Reached only when every round was refused; the error code is still 0, as after a cancel.
  return false;
}

}  // namespace

// Walks the list two strings at a time. `A`, `*.a` and an empty string make one pair, and whatever
// follows the empty string is not looked at.
std::vector<std::pair<std::string, std::string>> ParseFilterList(std::span<const char> filter) {
  std::vector<std::pair<std::string, std::string>> pairs;
  std::size_t at = 0;
  while (at < filter.size()) {
    const std::string_view description = FirstString(filter.subspan(at));
    if (description.empty()) break;
    at += description.size() + 1;
    // The description ran to the end of the span, so no pattern can follow and it is dropped.
    if (at >= filter.size()) break;
    const std::string_view pattern = FirstString(filter.subspan(at));
    at += pattern.size() + 1;
    pairs.emplace_back(std::string(description), std::string(pattern));
  }
  return pairs;
}

bool GetOpenFileName(OPENFILENAME& request) { return Run(request, false); }
bool GetSaveFileName(OPENFILENAME& request) { return Run(request, true); }
std::uint32_t CommDlgExtendedError() { return gLastError; }

std::int32_t CompanionFileDialog(std::int32_t save, std::uint32_t owner, const char* title, char* file,
                                 std::uint32_t size, const char* filter, const char* initialDir) {
  // Without a buffer there is nowhere to put a path, so no dialog is shown.
  if (!file || size == 0) return 0;
  OPENFILENAME request;
  request.hwndOwner = user::HWND{static_cast<std::uint16_t>(owner)};
  request.file = std::span<char>(file, size);
  if (filter) {
    // The list ends with an empty string: two NULs in a row (or one at its very start).
    std::size_t length = 0;
    // For `A`, NUL, `*.a`, NUL, NUL the loop stops at index 6, the second NUL in a row. The span
    // takes `length + 1` bytes so that this NUL stays in it.
    while (length < kMaxFilterBytes && !(filter[length] == '\0' && (length == 0 || filter[length - 1] == '\0'))) {
      ++length;
    }
    request.filter = std::span<const char>(filter, length + 1);
  }
  // A string_view must not be built from a null pointer, so null becomes an empty view, for which
  // Run has a default; the same goes for the folder below.
  request.title = title ? std::string_view(title) : std::string_view();
  request.initialDir = initialDir ? std::string_view(initialDir) : std::string_view();
  request.longNames = true;
  request.flags = save ? (OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT) : (OFN_HIDEREADONLY | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST);
  return (save ? GetSaveFileName(request) : GetOpenFileName(request)) ? 1 : 0;
}

}  // namespace platform::commdlg
