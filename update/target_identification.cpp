// Choosing and identifying the target; see target_identification.h.
#include "update/target_identification.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "fs/check_sum.h"
#include "fs/file_checksum.h"
#include "fs/dialogs/file_dialogs.h"
#include "fs/file_ops.h"
#include "fs/file_version.h"
#include "fs/path_parts.h"
#include "platform/dosfs/ansi.h"
#include "platform/host/io_buffer.h"
#include "platform/user/cursor.h"
#include "platform/user/message_box.h"
#include "shell/language_resources.h"
#include "shell/language_texts.h"
#include "ui/select_file_dialog.h"
#include "update/candidate_search.h"
#include "update/failure_reason.h"
#include "update/file/candidate_list.h"
#include "update/file/target_match.h"

namespace update {

namespace {

namespace user = platform::user;

constexpr int kPlainRead = 0;  // the platform's read mode, compatibility sharing
constexpr std::int32_t kChecksumBlock = 2048;

using shell::kAllFilesFilter;
using shell::kCouldNotUpdateText;
using shell::kSelectTitleText;

// The target's file version through the file layer; none when it has no version resource.
std::optional<TargetVersion> TargetVersionOf(std::string_view path) {
  // A zero return becomes an empty optional, so callers can tell a file without a version from one
  // whose version numbers are all zero.
  TargetVersion version;
  if (fs::FileGetVersion(path, &version.ms, &version.ls) == 0) return std::nullopt;
  return version;
}

void CopyPath(std::string_view path, std::span<char> buffer) {
  // Without this check, size() - 1 would wrap around for an empty buffer and the copy would run
  // past its end.
  if (buffer.empty()) return;
  // A path that is too long is cut and still terminated: 300 characters into a 260-byte buffer
  // leave 259 and the NUL.
  const std::size_t length = std::min(path.size(), buffer.size() - 1);
  std::memcpy(buffer.data(), path.data(), length);
  buffer[length] = '\0';
}

// Language string 6 with the path in place of its %s.
std::string CouldNotUpdateText(std::string_view path) {
  return shell::FormatLanguageString(kCouldNotUpdateText, path).substr(0, 255);
}

}  // namespace

bool ReadOldVersionTable(fs::FileRef file, std::vector<UpdateFileRecord>& records, std::size_t limit) {
  UpdateFileHeader header;
  // Cleared first, so a failure in the settings or the header leaves no records of an earlier call
  // behind.
  records.clear();
  // The order matters: ReadOldRecords needs the header that the call before it fills, and the
  // first failure skips the remaining reads.
  return ReadUpdateSettings(file) && ReadUpdateFileHeader(file, header) &&
         ReadOldRecords(file, header, records, limit);
}

std::uint32_t ComputeHeadChecksum(std::string_view path) {
  fs::CheckSum& crc = fs::UpdateCheckSum();
  // The call with a null block restarts the shared register. Its return value is also the answer
  // for a file that cannot be opened, is empty or yields no bytes.
  std::uint32_t result = crc.CheckSumBlock(nullptr, 0);
  const fs::FileRef file = fs::FileOpen(path, kPlainRead);
  if (file == fs::kBadFileRef) return result;
  // Seeking to the end returns the length; the second seek goes back to the start, without which
  // the read below would find nothing.
  const std::int32_t length = fs::FileSeek(file, 0, 2);
  fs::FileSeek(file, 0, 0);
  if (length != 0) {
    std::uint8_t head[kHeadChecksumBytes];
    const std::int32_t got = fs::FileRead(file, head, kHeadChecksumBytes);
    // Only the bytes really read are summed, so a 300-byte file gets the checksum of 300 bytes,
    // without padding.
    if (got > 0) result = crc.CheckSumBlock(head, static_cast<std::uint32_t>(got));
  }
  fs::FileClose(file);
  return result;
}

std::uint32_t ComputeFileChecksum(std::string_view path, bool* complete) {
  if (complete) *complete = true;
  const fs::FileRef file = fs::FileOpen(path, kPlainRead);
  if (file == fs::kBadFileRef) return 0;
  const platform::host::IoBuffer buffer = platform::host::MakeIoBuffer(kChecksumBlock);
  if (!buffer) {
    fs::FileClose(file);
    return 0;
  }
  fs::CheckSum& crc = fs::UpdateCheckSum();
  // The register is the one ComputeHeadChecksum uses too. Without this restart, whatever an
  // earlier computation left there would flow into this checksum.
  crc.CheckSumBlock(nullptr, 0);
  // A read that fails or brings nothing ends the computation: the file is not what it seemed, and
  // its partial checksum must match no old version.
  const bool whole = fs::FeedFileChecksum(file, 0, fs::FileSeek(file, 0, 2),
                                          {buffer.get(), static_cast<std::size_t>(kChecksumBlock)}, crc);
  if (complete && !whole) *complete = false;
  fs::FileClose(file);
  return crc.Current();
}

bool IsCandidate(std::string_view path, std::span<const UpdateFileRecord> records) {
  // The extension with its dot, as SplitPath gives it, without making any string: this runs for
  // every file of a disk search.
  const std::size_t slash = path.find_last_of("\\/:");
  const std::size_t nameStart = slash == std::string_view::npos ? 0 : slash + 1;
  // A dot inside a folder name must not count. In "C:\APP.OLD\README" the last dot is at 6 but the
  // name starts at 11, so the extension is empty.
  const std::size_t dot = path.rfind('.');
  const std::string_view extension =
      dot == std::string_view::npos || dot < nameStart ? std::string_view() : path.substr(dot);
  const bool known = std::any_of(records.begin(), records.end(), [&](const UpdateFileRecord& record) {
    return platform::dosfs::AnsiEqualNoCase(record.Extension(), extension);
  });
  if (!known) return false;
  // Version and head checksum are taken once, before the loop, so the file is not read again for
  // each record. Both must fit the same record, though the extension may have come from another
  // one.
  const std::optional<TargetVersion> version = TargetVersionOf(path);
  const std::uint32_t head = ComputeHeadChecksum(path);
  return std::any_of(records.begin(), records.end(), [&](const UpdateFileRecord& record) {
    return VersionMatches(version, record) && head == record.headChecksum;
  });
}

int InitUpdateFile(std::string_view targetPath, std::string_view updatePath, std::span<FileRec> recs,
                   UpdateFileHeader& header, UpdateFileRecord& oldRecord, NewFileRecord& newRecord) {
  // A failed open returns directly: the helper below closes recs[0], and here there is no open
  // file to close.
  if (OpenFileRecFile(updatePath, recs, 0, kOpenReadShared) != 0) return -1;
  const fs::FileRef file = recs[0].file;
  // The common way out once the update file is open. An empty message means that the target was
  // identified but no new-file record belongs to it: no box appears, and the noted reason names
  // the update file instead of the target.
  const auto fail = [&](std::string_view message) {
    if (!message.empty()) shell::ShowDiagnostic(message);
    NoteUpdateFailure(std::string(message.empty() ? updatePath : targetPath) + ": " +
                      std::string(message.empty() ? "the update has no new version for this old one" : message));
    CloseFileRecs(recs.first(1));
    return -1;
  };
  if (!ReadUpdateSettings(file) || !ReadUpdateFileHeader(file, header)) return fail(kNotValidMessage);

  const std::optional<TargetVersion> version = TargetVersionOf(targetPath);
  // The wait cursor covers the read of the whole target, and the previous one is back before any
  // message can be shown.
  const user::HCURSOR previous = user::SetCursor(user::LoadCursor({}, user::IDC_WAIT));
  bool complete = true;
  const std::uint32_t checksum = ComputeFileChecksum(targetPath, &complete);
  user::SetCursor(previous);

  std::vector<UpdateFileRecord> olds;
  if (!ReadOldRecords(file, header, olds)) return fail(kNotValidMessage);
  // The new-file records are read before the match but judged after it, so that a target of no
  // old version is reported as such even when the records after the old ones are damaged.
  std::vector<NewFileRecord> news;
  const bool newsRead = ReadNewRecords(file, header, news);
  // Unreadable new-file records are passed as an empty span, and an incomplete checksum as no
  // value, so a partial sum cannot match a record by chance.
  const TargetMatch match = IdentifyTarget(olds, newsRead ? std::span<const NewFileRecord>(news)
                                                          : std::span<const NewFileRecord>(),
                                           version, complete ? std::optional(checksum) : std::nullopt);
  if (match.reason == TargetMismatch::kNoMatch) return fail(kNoMatchMessage);
  if (match.reason == TargetMismatch::kManyMatches) return fail(kManyMatchesMessage);
  // Judged only after the two mismatch cases. From here on exactly one old record fits, so what
  // remains is damaged new-file records or none with the selected index.
  if (!newsRead) return fail(kNotValidMessage);
  if (!match) return fail("");
  // The results are copied out because the local vectors end with this call. The caller's two
  // records are untouched on failure, whereas the header may already be filled.
  oldRecord = olds[match.oldIndex];
  newRecord = *match.newRecord;
  return 0;
}

bool ChooseTarget(std::string_view updatePath, std::span<char> target) {
  FileRec update[1];
  if (OpenFileRecFile(updatePath, update, 0, kOpenReadShared) != 0) return false;
  std::vector<UpdateFileRecord> records;
  const bool valid = ReadOldVersionTable(update[0].file, records, kChoosingRecordLimit);
  // Closed before the result is judged, so neither the error return nor the dialogs below leave
  // the update file open.
  CloseFileRecs(update);
  if (!valid) {
    shell::ShowDiagnostic(kNotValidMessage);
    NoteUpdateFailure(std::string(updatePath) + ": " + std::string(kNotValidMessage));
    return false;
  }
  const UpdateSettings& settings = CurrentUpdateSettings();
  CandidateList candidates;
  char chosen[kPathRoom] = {};

  if (settings.useOpenDialog != 0) {
    char filter[256] = {};
    shell::LoadFilterText(kAllFilesFilter, filter);
    // Here the search runs before the dialog, and only its first find is used, as the source of
    // the starting folder. With no find the folder stays empty.
    if (settings.searchDisks != 0) SearchForCandidates(updatePath, candidates, user::kNoWindow);
    const std::string initialDir = candidates.Count() > 0 ? fs::FolderOf(candidates.Entry(0)) : std::string();
    const std::string title = shell::LoadLanguageString(kSelectTitleText);
    // The picked file is not quick-tested: the full test follows.
    if (!fs::AskOpenFileName(user::kNoWindow, title, chosen, filter, initialDir)) {
      NoteUpdateFailure("no file to update was chosen");
      return false;
    }
  } else {
    // The search re-reads the settings into the same buffers, so the dialog gets its own copy.
    const std::string prompt = settings.promptText.data();
    // Left empty when the update asks for no disk search. Otherwise the dialog receives the search
    // as a callback and supplies the list and the owner window itself.
    ui::CandidateSearch search;
    if (settings.searchDisks != 0) {
      search = [&](CandidateList& list, user::HWND owner) { SearchForCandidates(updatePath, list, owner); };
    }
    const int result = ui::SelectFileDialog(user::kNoWindow, chosen, prompt, candidates, search);
    if (result != 1) {
      NoteUpdateFailure("no file to update was chosen");
      return false;
    }
    // A path from this dialog must pass the quick test before it is accepted; a refusal ends the
    // choice instead of asking again.
    if (!IsCandidate(chosen, records)) {
      user::MessageBox(user::kNoWindow, CouldNotUpdateText(chosen), shell::GetAppTitle(),
                       user::MB_OK | user::MB_ICONSTOP);
      NoteUpdateFailure(std::string(chosen) + ": not a version of the file this update updates");
      return false;
    }
  }
  // The local buffer has kPathRoom bytes, so a target of the same size takes the path uncut.
  CopyPath(chosen, target);
  return true;
}

}  // namespace update
