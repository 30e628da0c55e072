// FileRec: opening with the length measured, closing a set of records.
#include "update/file/file_rec.h"

#include <string>

#include "platform/kernel/debug_output.h"

namespace update {

// Returned by reference so that a caller can install its hook by assignment.
DiagnosticBox& TheDiagnosticBox() {
  static DiagnosticBox box = nullptr;
  return box;
}

int OpenFileRecFile(std::string_view path, std::span<FileRec> recs, std::size_t slot, int mode) {
  // A slot out of range fails without a report.
  if (slot >= recs.size()) return -1;
  FileRec& rec = recs[slot];
  const fs::FileRef file = fs::FileOpen(path, mode);
  if (file == fs::kBadFileRef) {
    std::string message = "OpenFileRecFile(): Error opening file ";
    message += path;
    if (TheDiagnosticBox()) {
      TheDiagnosticBox()(message);
    } else {
      platform::kernel::OutputDebugString(message);
    }
    return -1;
  }
  // The old handle is overwritten, not closed, so the slot must not hold an open file.
  rec.file = file;
  // Seeking to the end yields the length; the second seek rewinds for the first read.
  rec.length = fs::FileSeek(file, 0, 2);
  fs::FileSeek(file, 0, 0);
  rec.path.assign(path.substr(0, kFileRecPathRoom - 1));
  return 0;
}

void CloseFileRecs(std::span<FileRec> recs) {
  for (FileRec& rec : recs) {
    // The zeroed handle makes a repeated call harmless; length and path remain.
    if (rec.file != 0) {
      fs::FileClose(rec.file);
      rec.file = 0;
    }
  }
}

}  // namespace update
