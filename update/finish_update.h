// Putting the rebuilt file in place: its times, its name, the ".old" copy or the deletion of the old
// file, as the update's settings (or the user) decide.
//
// The order is ours, chosen so that no failure and no crash can lose the user's file. The new file
// is first copied completely beside its final place under a temporary name, given its times and
// committed to the disk; only then is the ".old" name made, as a second name of the old file (or a
// committed copy where the disk has no second names), and the new file renamed over the output name
// in one step. The old file is deleted last, when the new one stands in place. So at every instant
// the old content is intact under the target's name or its ".old" name, and the output name holds
// its previous content or the complete new file; a ".old" name that cannot be made stops the update
// with nothing deleted, and a failed final step leaves the target as it was. Every successful update
// ends as the original order would have left it.
#pragma once

#include <span>
#include <string_view>

#include "update/file/update_file.h"

namespace update {

// tempPath: the rebuilt file in the staging directory. outputPath: a buffer of 260 bytes that
// receives the new file's path. 0 on success; -1 when the user cancelled the save dialog (the
// temporary file is then deleted) or the new file could not be put in place (nothing of the user's
// is changed).
int FinishUpdate(const NewFileRecord& newRecord, std::string_view targetPath, std::string_view tempPath,
                 std::string_view updatePath, std::span<char> outputPath);

// "C:\APP\EDIT.EXE" gives "C:\APP\EDIT.old": the extension replaced.
std::string OldCopyPath(std::string_view path);

}  // namespace update
