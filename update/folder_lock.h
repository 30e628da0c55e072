// One update at a time in a folder: a run holds its target's folder from before the target is
// identified to the end of the transaction, and the output's folder too where that is another, so
// that no two runs put files in place at one output or take each other's ".old" name. A second
// run does not wait: it says that another update is running and fails, before it has touched
// anything (the log included).
//
// The lock also makes the staged copies that a killed run left behind recognisable beyond doubt:
// every run that makes them in a folder holds that folder while they exist, so whoever holds it
// knows that such a file belongs to no live run, and deletes it.
#pragma once

#include <optional>
#include <string_view>

#include "platform/kernel/file_commit.h"

namespace update {

// Locks the target's folder and notes which file the target is. False, after a message box, when
// another run holds the folder. A folder that cannot be locked at all (its file system has no
// locks) lets the run go on unlocked, with a note on standard error.
bool LockTargetFolder(std::string_view targetPath);
// The same for the output's folder, inside the transaction; true at once for the target's folder.
bool LockOutputFolder(std::string_view outputPath);
// Releases both; every path out of the transaction calls it.
void UnlockUpdateFolders();

// The target's identity when its folder was locked, before it was identified; none when it could
// not be read.
std::optional<platform::kernel::FileIdentity> IdentifiedTarget();

// "~UPDxxxx.TMP" (four upper-case hexadecimal digits): the host name of a staged copy.
bool IsStagedCopyName(std::string_view hostName);

}  // namespace update
