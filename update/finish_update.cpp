// Putting the rebuilt file in place; see finish_update.h for the order and why.
#include "update/finish_update.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "fs/bare_name.h"
#include "fs/dialogs/file_dialogs.h"
#include "fs/file_ops.h"
#include "fs/path_parts.h"
#include "fs/short_path_name.h"
#include "fs/thirty_two_bit_services.h"
#include "platform/host/io_buffer.h"
#include "platform/kernel/file_commit.h"
#include "platform/kernel/host_permissions.h"
#include "platform/kernel/system_info.h"
#include "platform/user/message_box.h"
#include "shell/language_resources.h"
#include "shell/language_texts.h"
#include "shell/paths/staging_guard.h"
#include "ui/progress_window.h"
#include "update/failure_reason.h"
#include "update/folder_lock.h"
#include "update/target_identification.h"
#include "update/update_log.h"

namespace update {

namespace {

namespace kernel = platform::kernel;
namespace user = platform::user;

using shell::kAllFilesFilter;
using shell::kKeepQuestionText;
using shell::kSaveTitleText;

constexpr int kPlainRead = 0;
constexpr std::int32_t kCopyBlock = 32768;

// The times a file is to receive: the 64-bit times where the 32-bit services run, the DOS date and
// time of its last write otherwise. FileSetTimes takes whichever its path needs.
struct FileTimes {
  fs::FILETIME creation;
  fs::FILETIME lastWrite;
  bool hasCreation = false;
  bool hasLastWrite = false;
  std::uint16_t dosDate = 0;
  std::uint16_t dosTime = 0;
};

struct ReadTimes {
  fs::FILETIME creation, lastWrite;
  std::uint16_t dosDate = 0, dosTime = 0;
};

ReadTimes TimesOf(std::string_view path) {
  ReadTimes t;
  fs::FileGetTimes(path, &t.creation, nullptr, &t.lastWrite, &t.dosDate, &t.dosTime);
  return t;
}

fs::FILETIME FileTimeOf(std::uint64_t value) {
  return {static_cast<std::uint32_t>(value), static_cast<std::uint32_t>(value >> 32)};
}

// The new file's times from the two sources of the settings (0 the rebuilt file, 1 the update file,
// 2 the new-file record, 3 the target).
FileTimes NewFileTimes(const UpdateSettings& settings, const NewFileRecord& record, std::string_view targetPath,
                       std::string_view tempPath, std::string_view updatePath) {
  FileTimes times;
  switch (settings.creationTimeSource) {
    case 0: times.creation = TimesOf(tempPath).lastWrite; times.hasCreation = true; break;
    case 1: times.creation = TimesOf(updatePath).creation; times.hasCreation = true; break;
    case 2: times.creation = FileTimeOf(record.creationTime); times.hasCreation = true; break;
    case 3: times.creation = TimesOf(targetPath).creation; times.hasCreation = true; break;
    default: break;  // no source: the time stays as the copy leaves it
  }
  const auto take = [&](const ReadTimes& t) {
    times.lastWrite = t.lastWrite;
    times.hasLastWrite = true;
    times.dosDate = t.dosDate;
    times.dosTime = t.dosTime;
  };
  switch (settings.writeTimeSource) {
    case 1: take(TimesOf(updatePath)); break;
    case 2:
      times.lastWrite = FileTimeOf(record.lastWriteTime);
      times.hasLastWrite = true;
      times.dosDate = record.dosDate;
      times.dosTime = record.dosTime;
      break;
    case 3: take(TimesOf(targetPath)); break;
    // 0, and no source at all: the rebuilt file's own time. Without a source the original's move (a
    // copy that keeps the modification time) left the new file that time too.
    default: take(TimesOf(tempPath)); break;
  }
  return times;
}

void SetTimes(std::string_view path, const FileTimes& times) {
  fs::FileSetTimes(path, times.hasCreation ? &times.creation : nullptr, nullptr,
                   times.hasLastWrite ? &times.lastWrite : nullptr, times.dosDate, times.dosTime);
}

// The path as this call's file services take it: on the 16-bit path the platform's calls see
// short names only, so a long name reaches them in the short form the file layer uses.
std::string Native(std::string_view path) {
  if (fs::Use32BitServices() && fs::Services32().setUp) return std::string(path);
  return fs::ReduceToShortPath(path);
}

// A file this run made beside the user's: guarded against signals while it exists, and deleted on
// every way out unless it was given a name that must stay (Keep). It is deleted only while its
// name still holds what this run made there.
class MadeFile {
 public:
  MadeFile() = default;
  MadeFile(const MadeFile&) = delete;
  MadeFile& operator=(const MadeFile&) = delete;
  ~MadeFile() { Remove(); }

  // Takes a file just made at `path` (call inside a SignalsHeld).
  void Take(std::string path) {
    path_ = std::move(path);
    identity_ = kernel::GetFileIdentity(path_);
    guard_ = shell::GuardFile(path_);
  }
  // The name keeps its file from now on: no signal and no failure removes it.
  void Keep() {
    shell::UnguardFile(guard_);
    guard_ = -1;
    path_.clear();
  }
  // The name went with a rename that moved the file elsewhere.
  void Moved() { Keep(); }
  void Remove() {
    if (path_.empty()) return;
    const shell::SignalsHeld held;
    if (identity_) kernel::DeleteFileIfSame(path_, *identity_);
    Keep();
  }
  const std::string& Path() const { return path_; }
  bool Made() const { return !path_.empty(); }

 private:
  std::string path_;
  std::optional<kernel::FileIdentity> identity_;
  int guard_ = -1;
};

// Makes a new file of our own in `folder` under a free name "~UPDxxxx.TMP" (an 8.3 name on every
// system), created exclusively: a name that another run or anyone else holds is never opened.
fs::FileRef CreateStaged(const std::string& folder, MadeFile& made) {
  std::uint16_t number = static_cast<std::uint16_t>(kernel::GetTickCount());
  for (int tries = 0; tries < 0x10000; ++tries, ++number) {
    char name[16];
    std::snprintf(name, sizeof name, "~UPD%04X.TMP", number);
    const std::string path = folder + name;
    if (path.size() > kPathRoom - 1) return fs::kBadFileRef;
    const shell::SignalsHeld held;
    bool taken = false;
    const kernel::HFILE file = kernel::CreateNewFile(path, &taken);
    if (file != kernel::HFILE_ERROR) {
      made.Take(path);
      return fs::WidenHandle(file);
    }
    if (!taken) return fs::kBadFileRef;
  }
  return fs::kBadFileRef;
}

// Copies `from` into a new staged file in `folder` completely, gives it `times`, commits it to the
// disk and only then gives it the permissions of `modeFrom` (until then only its owner can read
// it). On failure nothing of it remains.
bool CopyCommitted(std::string_view from, const std::string& folder, const FileTimes& times,
                   std::string_view modeFrom, MadeFile& made) {
  // Each failure is noted as it happens, while the system's reason for it is still at hand.
  const fs::FileRef in = fs::FileOpen(from, kPlainRead);
  if (in == fs::kBadFileRef) {
    NoteUpdateFailure(from, "cannot be read");
    return false;
  }
  const std::int32_t length = fs::FileSeek(in, 0, 2);
  if (length < 0 || fs::FileSeek(in, 0, 0) != 0) {
    NoteUpdateFailure(from, "cannot be read");
    fs::FileClose(in);
    return false;
  }
  const fs::FileRef out = CreateStaged(folder, made);
  if (out == fs::kBadFileRef) {
    NoteUpdateFailure(folder, "no file can be made in this folder");
    fs::FileClose(in);
    return false;
  }
  const platform::host::IoBuffer buffer = platform::host::MakeIoBuffer(kCopyBlock);
  bool ok = buffer != nullptr;
  if (!ok) NoteUpdateFailure(folder, "no memory to copy the file with");
  std::int32_t copied = 0;
  while (ok) {
    const std::int32_t got = fs::FileRead(in, buffer.get(), kCopyBlock);
    if (got < 0) {
      NoteUpdateFailure(from, "cannot be read");
      ok = false;
    }
    if (got <= 0) break;
    ok = fs::FileWrite(out, buffer.get(), got) == got;
    if (!ok) NoteUpdateFailure(folder, "the copy cannot be written in this folder");
    copied += got;
  }
  fs::FileClose(in);
  if (ok && copied != length) {
    NoteUpdateFailure(std::string(from) + ": changed its length while it was copied");
    ok = false;
  }
  if (ok) {
    SetTimes(made.Path(), times);
    ok = kernel::_dos_commit(out) == 0;
    if (!ok) NoteUpdateFailure(folder, "the copy cannot be written to the disk in this folder");
  }
  if (fs::FileClose(out) != 0 && ok) {
    NoteUpdateFailure(folder, "the copy cannot be written to the disk in this folder");
    ok = false;
  }
  // Linux keeps permission bits that Windows never had: the new version of a program takes the old
  // one's, so that it still runs. A read-only old file gives a read-only new one: the update
  // changes what the file holds, not what its owner allowed.
  if (ok && !kernel::CopyHostPermissions(modeFrom, made.Path())) {
    NoteUpdateFailure(made.Path(), std::string("cannot be given the permissions of ") + std::string(modeFrom));
    ok = false;
  }
  if (!ok) made.Remove();
  return ok;
}

// Keeps the file at `output` (whose identity is `kept`) under the name `oldPath` as well, without
// a moment in which `oldPath` holds anything but a complete copy: a second name of the file (or a
// committed copy where the disk has no second names) is made under a staged name first and then
// takes `oldPath` in one step, replacing an earlier ".old" there. `madeOld` is set when `oldPath`
// was free, so that a failure later takes the name away again.
bool KeepOldCopy(const std::string& output, const kernel::FileIdentity& kept, const std::string& oldPath,
                 MadeFile& madeOld) {
  const std::string folder = fs::FolderOf(output);
  MadeFile second;
  bool linked = false;
  std::uint16_t number = static_cast<std::uint16_t>(kernel::GetTickCount() ^ 0x5A5A);
  for (int tries = 0; tries < 0x10000 && !linked; ++tries, ++number) {
    char name[16];
    std::snprintf(name, sizeof name, "~UPD%04X.TMP", number);
    const std::string path = folder + name;
    if (path.size() > kPathRoom - 1) return false;
    if (fs::FileExists(path) || fs::DirExists(path)) continue;
    const shell::SignalsHeld held;
    if (!kernel::CreateHardLink(path, output)) break;  // no second names here: a copy instead
    second.Take(path);
    linked = true;
  }
  if (linked) {
    if (kernel::GetFileIdentity(second.Path()) != kept) return false;  // the output changed meanwhile
  } else {
    FileTimes times;
    const ReadTimes t = TimesOf(output);
    times.creation = t.creation;
    times.lastWrite = t.lastWrite;
    times.hasCreation = times.hasLastWrite = true;
    times.dosDate = t.dosDate;
    times.dosTime = t.dosTime;
    if (!CopyCommitted(output, folder, times, output, second)) return false;
    if (kernel::GetFileIdentity(output) != kept) return false;  // what was copied may be another file
  }

  const shell::SignalsHeld held;
  if (const auto earlier = kernel::GetFileIdentity(oldPath)) {
    if (!kernel::ReplaceFileIfSame(second.Path(), oldPath, *earlier)) return false;
    second.Moved();
    NoteInUpdateLog("The earlier copy " + oldPath + " was replaced by the file this update replaces.");
    return true;
  }
  if (fs::DirExists(oldPath) || !kernel::MoveFileEx(second.Path(), oldPath, 0)) return false;
  second.Moved();
  madeOld.Take(oldPath);
  return true;
}

bool CopyOut(std::string_view path, std::span<char> buffer) {
  if (path.size() + 1 > buffer.size()) return false;
  std::memcpy(buffer.data(), path.data(), path.size());
  buffer[path.size()] = '\0';
  return true;
}

user::HWND Owner() {
  const ui::ProgressWindow* progress = ui::CurrentProgressWindow();
  return progress ? progress->window : user::kNoWindow;
}

// A bare name relative to the current folder, as the full path that names the file written.
std::string FullPathOf(const std::string& name) {
  kernel::OFSTRUCT parsed;
  if (kernel::OpenFile(name, &parsed, kernel::OF_PARSE) == kernel::HFILE_ERROR) return name;
  const std::string full = parsed.szPathName;
  return full.size() < sizeof parsed.szPathName - 1 ? full : name;
}

}  // namespace

std::string OldCopyPath(std::string_view path) {
  const fs::PathParts parts = fs::SplitPath(path);
  return parts.drive + parts.dir + parts.name + ".old";
}

int FinishUpdate(const NewFileRecord& newRecord, std::string_view targetPath, std::string_view tempPath,
                 std::string_view updatePath, std::span<char> outputPath) {
  const UpdateSettings& settings = CurrentUpdateSettings();
  const FileTimes times = NewFileTimes(settings, newRecord, targetPath, tempPath, updatePath);

  // ---- The output path ----
  std::string output;
  const std::string outputName = settings.outputName.data();
  // Names from the update file must be bare: nothing is written outside the target's folder.
  const auto bare = [&](std::string_view name) {
    if (fs::IsBareName(name)) return true;
    NoteUpdateFailure(std::string(updatePath) + ": the new file's name \"" + std::string(name) + "\" is not a plain file name");
    return false;
  };
  switch (settings.outputNaming) {
    case kOutputAskSaveDialog: {
      char chosen[kPathRoom] = {};
      CopyOut(outputName.substr(0, kPathRoom - 1), chosen);
      char filter[256] = {};
      shell::LoadFilterText(kAllFilesFilter, filter);
      if (!fs::AskSaveFileName(Owner(), shell::LoadLanguageString(kSaveTitleText), chosen, filter, "")) {
        NoteUpdateFailure("no place for the new file was chosen");
        fs::FileDelete(tempPath);
        return -1;
      }
      output = chosen;
      break;
    }
    case kOutputOverTarget: output = std::string(targetPath); break;
    case kOutputNewFileName:
      if (!bare(newRecord.FileName())) return -1;
      output = fs::FolderOf(targetPath) + std::string(newRecord.FileName());
      break;
    case kOutputOutputName:
      if (!bare(outputName)) return -1;
      output = fs::FolderOf(targetPath) + outputName;
      break;
    default:
      if (!bare(outputName)) return -1;
      // Relative to the current folder, as the name says; the caller, the message and the log
      // get the full path, so that they name the file that was written.
      output = FullPathOf(outputName);
      break;
  }
  if (output.empty() || output.size() > kPathRoom - 1) {
    NoteUpdateFailure(output + ": the path of the new file is too long");
    return -1;
  }

  // ---- Keep the old file, or delete it? ----
  int keep = settings.keepOldFile;
  if (keep == kAskKeepOldFile) {
    const int answer = user::MessageBox(Owner(), shell::LoadLanguageString(kKeepQuestionText), shell::GetAppTitle(),
                                        user::MB_YESNO | user::MB_ICONQUESTION);
    // Yes keeps, No deletes; a question that could not be asked deletes nothing.
    keep = answer == user::IDNO ? kDeleteOldFile : kKeepOldFile;
  }
  if (!LockOutputFolder(output)) return -1;

  // The platform's own calls take the names the file layer would use.
  const std::string place = Native(output);
  const std::string target = Native(targetPath);
  const std::string folder = fs::FolderOf(place);

  // ---- What the output name holds now, which only this run may replace ----
  const std::optional<kernel::FileIdentity> replaced = fs::FileExists(place) ? kernel::GetFileIdentity(place) : std::nullopt;
  const std::optional<kernel::FileIdentity> identified = IdentifiedTarget();
  const bool outputIsTarget = replaced && replaced == kernel::GetFileIdentity(target);
  // The target must still be the file that was identified.
  if (outputIsTarget && identified && replaced != identified) {
    NoteUpdateFailure(output + ": another file took this name after it was identified; it is left as it is");
    return -1;
  }

  // ---- The new file, complete and committed beside its place ----
  MadeFile staged;
  if (!CopyCommitted(tempPath, folder, times, target, staged)) return -1;

  // ---- The ".old" name: a second name of the old file, so that its own name keeps it ----
  MadeFile madeOld;
  bool keptOld = false;
  if (keep == kKeepOldFile && settings.outputNaming != kOutputAskSaveDialog && replaced) {
    const std::string oldPath = Native(OldCopyPath(output));
    // A ".old" name that cannot be made stops the update: the file the user asked to keep is not
    // replaced without its copy.
    if (oldPath.size() > kPathRoom - 1 || !KeepOldCopy(place, *replaced, oldPath, madeOld)) {
      NoteUpdateFailure(OldCopyPath(output), "the copy of the old file cannot be kept under this name");
      return -1;
    }
    keptOld = true;
  }

  // ---- The new file takes the output name in one step ----
  {
    const shell::SignalsHeld held;
    if (replaced) {
      // A read-only file is replaced only where the original order would have renamed it to its
      // ".old" name first; elsewhere it would have refused, and so do we.
      const std::int32_t attributes = fs::FileGetAttributes(place);
      if (!keptOld && attributes != -1 && (attributes & 0x01) != 0) {
        NoteUpdateFailure(output + ": the file is read-only, and the update keeps no copy of it");
        return -1;
      }
      if (!kernel::ReplaceFileIfSame(staged.Path(), place, *replaced)) {
        NoteUpdateFailure(output, "");
        // Another process took the output name from under us: the ".old" name may now hold the only
        // copy of the file that stood there, and stays.
        if (kernel::GetFileIdentity(place) != replaced) madeOld.Keep();
        return -1;
      }
    } else if (!kernel::MoveFileEx(staged.Path(), place, 0)) {
      NoteUpdateFailure(output, "");
      return -1;  // a file that appeared there meanwhile is not replaced
    }
    staged.Moved();
    madeOld.Keep();
  }

  // ---- Only now may the old file go ----
  if (keep == kDeleteOldFile && !outputIsTarget) fs::FileDelete(targetPath);
  fs::FileDelete(tempPath);  // the rebuilt file has moved
  CopyOut(output, outputPath);
  return 0;
}

}  // namespace update
