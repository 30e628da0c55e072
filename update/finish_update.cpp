// Putting the rebuilt file in place; see finish_update.h for the order and why.
#include "update/finish_update.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "fs/bare_name.h"
#include "fs/file_dialogs.h"
#include "fs/file_ops.h"
#include "platform/host/io_buffer.h"
#include "platform/kernel/file_commit.h"
#include "platform/kernel/host_permissions.h"
#include "platform/kernel/system_info.h"
#include "platform/user/message_box.h"
#include "shell/language_resources.h"
#include "shell/language_texts.h"
#include "ui/progress_window.h"
#include "update/path_parts.h"
#include "update/target_identification.h"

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

// Copies `from` to the new file `to` completely, gives it `times` and commits it to the disk. On any
// failure the copy is deleted again and the result is false.
bool CopyCommitted(std::string_view from, std::string_view to, const FileTimes& times) {
  const fs::FileRef in = fs::FileOpen(from, kPlainRead);
  if (in == fs::kBadFileRef) return false;
  const std::int32_t length = fs::FileSeek(in, 0, 2);
  if (length < 0 || fs::FileSeek(in, 0, 0) != 0) {
    fs::FileClose(in);
    return false;
  }
  const fs::FileRef out = fs::FileCreate(to, 0);
  if (out == fs::kBadFileRef) {
    fs::FileClose(in);
    return false;
  }
  const platform::host::IoBuffer buffer = platform::host::MakeIoBuffer(kCopyBlock);
  bool ok = buffer != nullptr;
  std::int32_t copied = 0;
  while (ok) {
    const std::int32_t got = fs::FileRead(in, buffer.get(), kCopyBlock);
    if (got < 0) ok = false;
    if (got <= 0) break;
    ok = fs::FileWrite(out, buffer.get(), got) == got;
    copied += got;
  }
  fs::FileClose(in);
  ok = ok && copied == length;
  if (ok) {
    SetTimes(to, times);
    ok = kernel::_dos_commit(out) == 0;
  }
  if (fs::FileClose(out) != 0) ok = false;
  if (!ok) fs::FileDelete(to);
  return ok;
}

// A free name for the staged copy in `folder`: "~UPDxxxx.TMP", an 8.3 name on every system.
std::string StagedName(const std::string& folder) {
  std::uint16_t number = static_cast<std::uint16_t>(kernel::GetTickCount());
  for (int tries = 0; tries < 0x10000; ++tries, ++number) {
    char name[16];
    std::snprintf(name, sizeof name, "~UPD%04X.TMP", number);
    std::string path = folder + name;
    if (path.size() > kPathRoom - 1) return {};
    if (!fs::FileExists(path) && !fs::DirExists(path)) return path;
  }
  return {};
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

}  // namespace

std::string OldCopyPath(std::string_view path) {
  const PathParts parts = SplitPath(path);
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
  const auto bare = [](std::string_view name) { return fs::IsBareName(name); };
  switch (settings.outputNaming) {
    case 0: {
      char chosen[kPathRoom] = {};
      CopyOut(outputName.substr(0, kPathRoom - 1), chosen);
      char filter[256] = {};
      shell::LoadFilterText(kAllFilesFilter, filter);
      if (!fs::AskSaveFileName(Owner(), shell::LoadLanguageString(kSaveTitleText), chosen, filter, "")) {
        fs::FileDelete(tempPath);
        return -1;
      }
      output = chosen;
      break;
    }
    case 1: output = std::string(targetPath); break;
    case 2:
      if (!bare(newRecord.FileName())) return -1;
      output = FolderOf(targetPath) + std::string(newRecord.FileName());
      break;
    case 3:
      if (!bare(outputName)) return -1;
      output = FolderOf(targetPath) + outputName;
      break;
    default:
      if (!bare(outputName)) return -1;
      output = outputName;  // relative to the current folder
      break;
  }
  if (output.empty() || output.size() > kPathRoom - 1) return -1;

  // ---- Keep the old file, or delete it? ----
  int keep = settings.keepOldFile;
  if (keep == 2) {
    const int answer = user::MessageBox(Owner(), shell::LoadLanguageString(kKeepQuestionText), shell::GetAppTitle(),
                                        user::MB_YESNO | user::MB_ICONQUESTION);
    // Yes keeps, No deletes; a question that could not be asked deletes nothing.
    keep = answer == user::IDNO ? 1 : 0;
  }

  // ---- The new file, complete and committed beside its place ----
  const std::string staged = StagedName(FolderOf(output));
  if (staged.empty() || !CopyCommitted(tempPath, staged, times)) return -1;
  // Linux keeps permission bits that Windows never had: the new version of a program takes the old
  // one's, so that it still runs.
  kernel::CopyHostPermissions(targetPath, staged);

  // ---- The ".old" name: a second name of the old file, so that its own name keeps it ----
  std::string oldPath;
  if (keep == 0 && settings.outputNaming != 0 && fs::FileExists(output)) {
    oldPath = OldCopyPath(output);
    // A ".old" name that is taken or cannot be made stops the update: the file the user asked to
    // keep is not replaced without its copy.
    bool made = oldPath.size() <= kPathRoom - 1 && !fs::FileExists(oldPath) && !fs::DirExists(oldPath);
    if (made && !kernel::CreateHardLink(oldPath, output)) {
      FileTimes kept;
      const ReadTimes t = TimesOf(output);
      kept.creation = t.creation;
      kept.lastWrite = t.lastWrite;
      kept.hasCreation = kept.hasLastWrite = true;
      kept.dosDate = t.dosDate;
      kept.dosTime = t.dosTime;
      made = CopyCommitted(output, oldPath, kept);
    }
    if (!made) {
      fs::FileDelete(staged);
      return -1;
    }
  }

  // ---- The new file takes the output name in one step ----
  const bool outputIsTarget = kernel::IsSameFile(output, targetPath);
  if (!kernel::MoveFileEx(staged, output, kernel::MOVEFILE_REPLACE_EXISTING)) {
    if (!oldPath.empty()) fs::FileDelete(oldPath);
    fs::FileDelete(staged);
    return -1;
  }

  // ---- Only now may the old file go ----
  if (keep == 1 && !outputIsTarget) fs::FileDelete(targetPath);
  fs::FileDelete(tempPath);  // the rebuilt file has moved
  CopyOut(output, outputPath);
  return 0;
}

}  // namespace update
