// The update log: uqarnlog.txt beside the target, telling what the old file was and what the new
// file is, or that the update failed. Written when the update asks for it; a log that cannot be
// written is left out without a word, and the update goes on. A log name held by a symbolic link
// or by anything but a plain file, or by the very file being updated, is never written through:
// that run has no log, and says so on standard error.
#pragma once

#include <ctime>
#include <string>
#include <string_view>

namespace update {

// Forms the log path (the target's drive and folder, "uqarnlog.txt"), empties or creates the file
// and writes the first block: the time stamp, then the old file's path, version and dates.
void BeginUpdateLog(std::string_view targetPath);

// Appends a line to the log of this run, when it was begun: what the transaction did beyond the
// usual, such as replacing an earlier ".old" copy.
void NoteInUpdateLog(std::string_view line);

// Appends the second block: the new file's path, version and dates and "Update was successful.",
// or "Update was unsuccessful.", after `reason` on a line of its own when one is given.
void EndUpdateLog(std::string_view outputPath, bool succeeded, std::string_view reason = {});

// The log path of a target: "C:\APP\EDIT.EXE" gives "C:\APP\uqarnlog.txt".
std::string UpdateLogPath(std::string_view targetPath);

// "Tue Jul 07 19:45:16 1998": English names, two-digit day, 24-hour time, whatever the locale.
std::string LogTimeStamp(const std::tm& local);

}  // namespace update
