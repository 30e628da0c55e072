// The update log; see update_log.h.
#include "update/update_log.h"

#include <cstdio>
#include <string>

#include "fs/file_ops.h"
#include "fs/file_version.h"
#include "fs/path_parts.h"
#include "fs/thirty_two_bit_services.h"
#include "platform/kernel/debug_output.h"
#include "platform/kernel/file_commit.h"

namespace update {

namespace {

namespace k32 = platform::kernel32;

// The log of this run: its path, formed at the beginning and used again at the end, and whether
// the beginning wrote it (a log that could not be begun gets no later lines either).
struct RunLog {
  std::string path;
  bool begun = false;
};

RunLog& Log() {
  static RunLog log;
  return log;
}

// The streams are opened in text mode, which writes each line end as CR LF.
void PutLine(std::uint32_t stream, std::string_view text) {
  fs::StreamPuts(std::string(text) + "\n", stream);
}

// A file time as the companion library's long date and time, through local time.
bool LongDateTime(const fs::FILETIME& time, std::string& text) {
  const auto& services = fs::Services32();
  const auto& k = services.kernel32;
  const auto toText = services.companion.systemTimeToLongDateTimeStr;
  if (!k.fileTimeToLocalFileTime || !k.fileTimeToSystemTime || !toText) return false;
  fs::FILETIME local;
  k32::SYSTEMTIME system;
  if (!k.fileTimeToLocalFileTime(&time, &local) || !k.fileTimeToSystemTime(&local, &system)) return false;
  const UqarnSystemTime calendar = {system.wYear,   system.wMonth,  system.wDayOfWeek, system.wDay,
                                    system.wHour,   system.wMinute, system.wSecond,    system.wMilliseconds};
  char buffer[UQARN_LONG_DATE_TIME_SIZE] = {};
  if (!toText(&calendar, buffer)) return false;
  text = buffer;
  return true;
}

// The version line and the two date lines of one file, each only when it can be had.
void WriteFileInfo(std::uint32_t stream, std::string_view path) {
  PutLine(stream, "File Path: " + std::string(path));
  std::uint32_t high = 0, low = 0;
  if (fs::FileGetVersion(path, &high, &low)) {
    char line[64];
    std::snprintf(line, sizeof line, "Version: %u, %u, %u, %u", high >> 16, high & 0xFFFF, low >> 16, low & 0xFFFF);
    PutLine(stream, line);
  }
  fs::FILETIME creation, lastWrite;
  if (fs::FileGetTimes(path, &creation, nullptr, &lastWrite, nullptr, nullptr) && fs::Use32BitServices()) {
    std::string text;
    if (LongDateTime(creation, text)) PutLine(stream, "Creation Date: " + text);
    if (LongDateTime(lastWrite, text)) PutLine(stream, "Modification Date: " + text);
  }
}

}  // namespace

std::string UpdateLogPath(std::string_view targetPath) { return fs::FolderOf(targetPath) + "uqarnlog.txt"; }

std::string LogTimeStamp(const std::tm& local) {
  static constexpr std::string_view kDays = "SunMonTueWedThuFriSat";
  static constexpr std::string_view kMonths = "JanFebMarAprMayJunJulAugSepOctNovDec";
  char text[32];
  std::snprintf(text, sizeof text, "%.3s %.3s %02d %02d:%02d:%02d %d", kDays.data() + 3 * (local.tm_wday % 7),
                kMonths.data() + 3 * (local.tm_mon % 12), local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                local.tm_year + 1900);
  return text;
}

void BeginUpdateLog(std::string_view targetPath) {
  Log() = {UpdateLogPath(targetPath), false};
  const std::string& path = Log().path;
  // Emptying the log must not touch the file being updated, nor, through a link or a device
  // planted under the log's name, any other file.
  if (platform::kernel::IsSameFile(path, targetPath)) {
    platform::kernel::OutputDebugString("the update log " + path + " is the file being updated: no log is written");
    return;
  }
  if (!platform::kernel::IsPlainFileOrFree(path)) {
    platform::kernel::OutputDebugString("the update log " + path + " is a link or not a plain file: no log is written");
    return;
  }
  const std::uint32_t stream = fs::StreamOpen(path, "w");
  if (stream == 0) return;
  Log().begun = true;
  const std::time_t now = std::time(nullptr);
  std::tm local {};
  ::localtime_r(&now, &local);
  PutLine(stream, LogTimeStamp(local) + " Beginning update.");
  PutLine(stream, "");
  PutLine(stream, "Original File Info...");
  WriteFileInfo(stream, targetPath);
  fs::StreamClose(stream);
}

void NoteInUpdateLog(std::string_view line) {
  if (!Log().begun) return;
  const std::uint32_t stream = fs::StreamOpen(Log().path, "a");
  if (stream == 0) return;
  PutLine(stream, line);
  fs::StreamClose(stream);
}

void EndUpdateLog(std::string_view outputPath, bool succeeded, std::string_view reason) {
  if (!Log().begun) return;
  Log().begun = false;
  const std::uint32_t stream = fs::StreamOpen(Log().path, "a");
  if (stream == 0) return;
  PutLine(stream, "");
  if (succeeded) {
    PutLine(stream, "New File Info...");
    WriteFileInfo(stream, outputPath);
    PutLine(stream, "");
    PutLine(stream, "Update was successful.");
  } else {
    // Our addition: why, when the procedure knows it, so the log still ends with the verdict.
    if (!reason.empty()) PutLine(stream, reason);
    PutLine(stream, "Update was unsuccessful.");
  }
  fs::StreamClose(stream);
}

}  // namespace update
