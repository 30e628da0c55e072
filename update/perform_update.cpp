// The update transaction; see perform_update.h.
#include "update/perform_update.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "fs/file_ops.h"
#include "fs/path_parts.h"
#include "patch/engine_calls.h"
#include "patch/patch_engine.h"
#include "patch/qarn_read.h"
#include "platform/kernel/debug_output.h"
#include "platform/kernel/file_commit.h"
#include "platform/kernel/file_io.h"
#include "platform/kernel/system_info.h"
#include "platform/user/painting.h"
#include "shell/language_resources.h"
#include "shell/language_texts.h"
#include "shell/paths/staging_dir.h"
#include "ui/assertion_box.h"
#include "ui/patch_progress.h"
#include "ui/progress_window.h"
#include "update/failure_reason.h"
#include "update/finish_update.h"
#include "update/folder_lock.h"
#include "update/target_identification.h"
#include "update/update_log.h"

namespace update {

namespace {

constexpr int kOpenReadWriteShared = 0x42;
using shell::kPatchingText;

// The empty file that the rebuild writes, "~updXXXX.TMP" as the platform names its temporary
// files, made exclusively in the staging directory itself; "" when none can be made. Made in the
// shared temporary folder and moved in, as the platform's temporary names are, it would stand
// there for a moment, and a run killed in that moment would leave a file that no later run could
// tell from another program's; in the staging directory it goes with the rest of the run.
std::string MakeRebuildTemporary() {
  const std::string folder = shell::StagingDir() + "\\";
  std::uint16_t number = static_cast<std::uint16_t>(platform::kernel::GetTickCount());
  for (int tries = 0; tries < 0x10000; ++tries, ++number) {
    if (number == 0) continue;
    char name[16];
    std::snprintf(name, sizeof name, "~upd%04X.TMP", number);
    const std::string path = folder + name;
    if (path.size() > kPathRoom - 1) return "";
    bool taken = false;
    const platform::kernel::HFILE file = platform::kernel::CreateNewFile(path, &taken);
    if (file != platform::kernel::HFILE_ERROR) {
      platform::kernel::_lclose(file);
      return path;
    }
    if (!taken) break;
  }
  return "";
}

std::string& TargetPathSlot() {
  static std::string path;
  return path;
}

// What the patch engine shows in the progress window: the analysis, then the rebuild with the
// target's path in language string 9 (read, as that string is, into 260 bytes).
void ShowAnalyzing(std::int32_t maximum) {
  if (!ui::CurrentProgressWindow()) return;
  ui::SetProgressText(ui::kProgressTextId, "Analyzing Data");
  ui::SetProgressPosition(0);
  ui::SetProgressMaximum(static_cast<std::uint32_t>(maximum));
}

void ShowPatching(std::int32_t maximum) {
  if (!ui::CurrentProgressWindow()) return;
  const std::string text = shell::FormatLanguageString(kPatchingText, TargetPathSlot(), kPathRoom);
  ui::SetProgressText(ui::kProgressTextId, text.substr(0, kPathRoom - 1));
  ui::SetProgressPosition(0);
  ui::SetProgressMaximum(static_cast<std::uint32_t>(maximum));
}

void CopyCut(std::string_view text, std::span<char> buffer) {
  if (buffer.empty()) return;
  const std::size_t length = std::min(text.size(), buffer.size() - 1);
  std::memcpy(buffer.data(), text.data(), length);
  buffer[length] = '\0';
}

}  // namespace

// The wait holds the full progress bar on screen for a moment after success, so the user sees the
// rebuild end before the window goes. Reading the tick count in a tight loop would keep a core
// busy for that whole second for nothing; the processor is given up for a few milliseconds between
// readings instead, which ends the wait at the same tick.
void Wait(unsigned seconds) {
  constexpr std::uint32_t kNap = 10;
  const std::uint32_t until = platform::kernel::GetTickCount() + 1000u * seconds;
  for (std::uint32_t now = platform::kernel::GetTickCount(); now < until; now = platform::kernel::GetTickCount()) {
    platform::kernel::Sleep(std::min(until - now, kNap));
  }
}

std::int16_t PatchTarget(std::string_view targetPath, std::string_view tempPath, std::span<FileRec> recs,
                         const UpdateFileHeader& header, const UpdateFileRecord& oldRecord,
                         const NewFileRecord& newRecord) {
  if (const std::int16_t status = patch::ResetPatchEngine(); status != 0) return status;
  FileRec files[2];
  if (OpenFileRecFile(targetPath, files, 0, kOpenReadShared) != 0) {
    NoteUpdateFailure(targetPath, "cannot be opened");
    return -1;
  }
  if (OpenFileRecFile(tempPath, files, 1, kOpenReadWriteShared) != 0) {
    NoteUpdateFailure(tempPath, "the file for the rebuild cannot be opened");
    CloseFileRecs(files);
    return -1;
  }
  recs[0].length = static_cast<std::int32_t>(header.patchLength);
  const std::int16_t status = patch::RebuildNewFile(files[1].file, files[0], recs[0], header, oldRecord, newRecord,
                                                    ui::PatchProgressProc<patch::PatchRequest>);
  CloseFileRecs(files);
  return status;
}

namespace {

// Why the update failed, on standard error (and, from the caller, in the log); "" when no reason
// was noted.
std::string SayWhyItFailed() {
  std::string reason = TakeUpdateFailure();
  if (!reason.empty()) platform::kernel::OutputDebugString("the update failed: " + reason);
  return reason;
}

}  // namespace

bool PerformUpdate(std::string_view updatePath, std::span<char> targetName, std::span<char> finalPath,
                   std::int16_t* openFolder) {
  TakeUpdateFailure();  // nothing of an earlier run
  TheDiagnosticBox() = [](std::string_view text) { shell::ShowDiagnostic(text); };
  if (patch::ResetPatchEngine() != 0) return false;
  char target[kPathRoom] = {};
  // One run at a time in the target's folder, from before the target is identified to the end.
  if (!ChooseTarget(updatePath, target) || !LockTargetFolder(target)) {
    SayWhyItFailed();
    return false;
  }
  const bool writeLog = CurrentUpdateSettings().writeLog != 0;
  if (writeLog) BeginUpdateLog(target);
  TargetPathSlot() = target;

  FileRec recs[1];
  UpdateFileHeader header;
  UpdateFileRecord oldRecord;
  NewFileRecord newRecord;
  if (InitUpdateFile(target, updatePath, recs, header, oldRecord, newRecord) != 0) {
    SayWhyItFailed();
    TargetPathSlot().clear();
    UnlockUpdateFolders();
    return false;  // the log, if begun, gets no second block
  }

  bool result = false;
  std::string reason;
  char output[kPathRoom] = {};
  char temp[kPathRoom] = {};
  CopyCut(MakeRebuildTemporary(), temp);
  if (temp[0] != '\0') {
    ui::CreateProgressWindow(platform::user::kNoWindow, true);
    patch::TheProgressDisplay() = {ShowAnalyzing, ShowPatching};
    patch::TheAssertionBox() = ui::ShowAssertionBox;
    const std::int16_t status = PatchTarget(target, temp, recs, header, oldRecord, newRecord);
    if (status == patch::kPatchCancelled) {
      // The person did it, and the log says no more than that the update was unsuccessful.
      platform::kernel::OutputDebugString("the update was cancelled");
    } else if (status != 0 && !patch::ThePatchEngine().failure().empty()) {
      NoteUpdateFailure(patch::ThePatchEngine().failure());
    }
    if (status == 0 && FinishUpdate(newRecord, target, temp, updatePath, output) == 0) {
      ui::SetProgressPosition(0xFFFFFFFF);
      if (const ui::ProgressWindow* progress = ui::CurrentProgressWindow()) platform::user::UpdateWindow(progress->window);
      Wait(1);
      // The file that was updated: the target, except where the new file was written elsewhere
      // under a name of the update's own, relative to the current folder.
      const bool writtenElsewhere = CurrentUpdateSettings().outputNaming > kOutputOutputName;
      CopyCut(writtenElsewhere ? std::string_view(output) : std::string_view(target), targetName);
      CopyCut(output, finalPath);
      if (openFolder) *openFolder = CurrentUpdateSettings().openFolder;
      result = true;
    }
  } else {
    NoteUpdateFailure(shell::StagingDir(), "no file for the rebuild can be made");
  }
  CloseFileRecs(recs);
  ui::DestroyProgressWindow();
  if (!result) reason = SayWhyItFailed();
  if (writeLog) EndUpdateLog(output, result, reason);
  UnlockUpdateFolders();
  TargetPathSlot().clear();
  return result;
}

}  // namespace update
