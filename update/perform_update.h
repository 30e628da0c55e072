// The update transaction: the one operation the runtime driver calls with the update file. It
// chooses and identifies the target, begins the update log, rebuilds the new file into a temporary
// file in the staging directory with the patch engine while the progress window is shown, puts it
// in place (finish_update.h), ends the log and reports the paths back.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "update/file/file_rec.h"
#include "update/file/update_file.h"

namespace update {

// True when the file was updated: `targetName` then holds the target's path, `finalPath` the new
// file's path (each cut to its buffer) and `openFolder` the update's openFolder setting. On failure
// none of them is changed.
bool PerformUpdate(std::string_view updatePath, std::span<char> targetName, std::span<char> finalPath,
                   std::int16_t* openFolder);

// Rebuilds the new file: opens the target (read, deny none) and the temporary file (read and write,
// deny none) and asks the patch engine for the rebuild. The engine's status, 0 for success; -1 when a
// file cannot be opened (after its message).
std::int16_t PatchTarget(std::string_view targetPath, std::string_view tempPath, std::span<FileRec> recs,
                         const UpdateFileHeader& header, const UpdateFileRecord& oldRecord,
                         const NewFileRecord& newRecord);

// Waits that many seconds by watching the tick count, handling no messages.
void Wait(unsigned seconds);

}  // namespace update
