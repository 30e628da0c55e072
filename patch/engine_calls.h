// The patch engine's calls as the update procedure and the headless apply make them: the start, a
// reset before each rebuild, and the rebuild of one new file. Both fill the parameter block the same way here.
#pragma once

#include <cstdint>

#include "fs/file_ops.h"
#include "patch/patch_request.h"
#include "update/file/file_rec.h"
#include "update/file/update_file.h"

namespace patch {

// Starts the engine once for the run, as the update procedure does; its status, 0 for success.
std::int16_t StartPatchEngine();

// Shuts the engine down at the end of the run; its status, 0 for success.
std::int16_t ShutDownPatchEngine();

// Clears what the last rebuild left in the engine; its status (0).
std::int16_t ResetPatchEngine();

// Rebuilds the new file of `newRecord` into `output` (open for reading and writing) from the old
// file and the update file's patch data; `progress` (may be null) is called as it goes. The
// engine's status, 0 for success.
std::int16_t RebuildNewFile(fs::FileRef output, update::FileRec& oldFile, update::FileRec& updateFile,
                            const update::UpdateFileHeader& header, const update::UpdateFileRecord& oldRecord,
                            const update::NewFileRecord& newRecord, PatchProgressProc progress);

}  // namespace patch
