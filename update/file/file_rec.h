// FileRec: an open file as the update procedure and the patch engine share it, and the routine
// that opens one.
//
// A FileRec holds the file's handle, its length measured once at opening and its path. Opening
// reports a failure through TheDiagnosticBox (the runtime's "DebugStr" box, as every internal
// diagnostic); closing reports nothing. This file knows nothing of update files, nor of windows.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "fs/file_ops.h"

namespace update {

inline constexpr std::size_t kFileRecPathRoom = 264;  // path and NUL

struct FileRec {
  fs::FileRef file = 0;     // 0: not open
  std::int32_t length = 0;  // bytes, measured when opened (seek to the end and back)
  std::string path;         // at most kFileRecPathRoom - 1 characters
};

// The platform's open mode for update files: read access, deny none.
inline constexpr int kOpenReadShared = 0x40;

// Opens `path` into recs[slot] with the platform open mode `mode`, measures its length and keeps
// the path. 0 on success; -1 after reporting "OpenFileRecFile(): Error opening file <path>".
int OpenFileRecFile(std::string_view path, std::span<FileRec> recs, std::size_t slot, int mode);

// Closes every record whose handle is non-zero and sets its handle to 0.
void CloseFileRecs(std::span<FileRec> recs);

// Where OpenFileRecFile reports. The update procedure points it at its "DebugStr" box
// (shell::ShowDiagnostic) when it starts; left empty, the text goes to the debug output. A hook
// rather than a call, so that the records need no window, like the patch engine's assertion box.
using DiagnosticBox = void (*)(std::string_view text);
DiagnosticBox& TheDiagnosticBox();

}  // namespace update
