// The folder locks of one update; see folder_lock.h.
#include "update/folder_lock.h"

#include <cctype>
#include <string>

#include "fs/path_parts.h"
#include "platform/kernel/debug_output.h"
#include "platform/user/message_box.h"
#include "shell/language_texts.h"
#include "update/failure_reason.h"

namespace update {

namespace {

namespace kernel = platform::kernel;
namespace user = platform::user;

// The locks of the running update, reset by UnlockUpdateFolders.
struct UpdateFolders {
  kernel::FolderLock target, output;
  std::optional<kernel::FileIdentity> identified;
};

UpdateFolders& Folders() {
  static UpdateFolders folders;
  return folders;
}

// Takes one folder's lock for the run: false after the message when another run holds it.
bool Take(std::string_view path, kernel::FolderLock& lock) {
  const std::string folder = fs::FolderOf(path);
  lock = kernel::LockFolder(folder);
  switch (lock.state) {
    case kernel::FolderLock::State::kHeld:
      // Any staged copy here is a dead run's: every live one would hold this lock.
      kernel::DeleteLeftoverFiles(folder, IsStagedCopyName);
      return true;
    case kernel::FolderLock::State::kBusy:
      // The language library has no text for this; the start-up messages are English too.
      user::MessageBox(user::kNoWindow,
                       "Another update is running in the folder of '" + std::string(path) +
                           "'. Please try again when it has finished.",
                       shell::GetAppTitle(), user::MB_OK | user::MB_ICONSTOP);
      NoteUpdateFailure(folder + ": another update is running in this folder");
      return false;
    case kernel::FolderLock::State::kUnavailable:
      kernel::OutputDebugString("the folder " + folder + " cannot be locked: this update runs without the lock");
      return true;
  }
  return false;
}

}  // namespace

bool LockTargetFolder(std::string_view targetPath) {
  UnlockUpdateFolders();
  if (!Take(targetPath, Folders().target)) return false;
  Folders().identified = kernel::GetFileIdentity(targetPath);
  return true;
}

bool LockOutputFolder(std::string_view outputPath) {
  if (Folders().output.state == kernel::FolderLock::State::kHeld) return true;
  return Take(outputPath, Folders().output);
}

void UnlockUpdateFolders() {
  kernel::UnlockFolder(Folders().output);
  kernel::UnlockFolder(Folders().target);
  Folders().identified.reset();
}

std::optional<kernel::FileIdentity> IdentifiedTarget() { return Folders().identified; }

bool IsStagedCopyName(std::string_view hostName) {
  if (hostName.size() != 12 || hostName.substr(0, 4) != "~UPD" || hostName.substr(8) != ".TMP") return false;
  for (const char c : hostName.substr(4, 4)) {
    if (!std::isdigit(static_cast<unsigned char>(c)) && (c < 'A' || c > 'F')) return false;
  }
  return true;
}

}  // namespace update
