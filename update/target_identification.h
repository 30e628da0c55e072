// Which file on the user's disks is the old version to update (the target): choosing it, the quick
// test that a chosen or found file could be one of the old versions, and the full test that
// identifies exactly one old-version record and the new-file record that belongs to it.
//
// The quick test looks at the extension first and opens nothing unless some record has it; then
// the file version and the CRC-32 of the first kilobyte decide. The full test takes the whole-file
// CRC-32. The disk search is in candidate_search.h, the dialogs in ui/.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "update/file/file_rec.h"
#include "update/file/update_file.h"

namespace update {

inline constexpr std::size_t kPathRoom = 260;            // 259 characters and a NUL
inline constexpr std::size_t kChoosingRecordLimit = 8;   // old-version records held while choosing
inline constexpr std::uint32_t kHeadChecksumBytes = 1024;

// The messages of the full test, shown with the "DebugStr" caption.
inline constexpr std::string_view kNoMatchMessage = "No matching files found!";
inline constexpr std::string_view kManyMatchesMessage =
    "InitUpdateFile(): oops, there's more than one matching file!";

// Reads the settings, the header and at most `limit` old-version records of an update file that is
// open; false when it is not a valid update file.
bool ReadOldVersionTable(fs::FileRef file, std::vector<UpdateFileRecord>& records, std::size_t limit);

// The CRC-32 of the first 1,024 bytes (all of them if fewer); 0 when the file cannot be opened or is
// empty. Uses the update procedure's checksum register.
std::uint32_t ComputeHeadChecksum(std::string_view path);

// The CRC-32 of the whole file; 0 when it cannot be opened or is empty. A read that fails or
// returns nothing before the end ends the computation, and `complete` (when given) is then false:
// such a file must not be taken for any old version.
std::uint32_t ComputeFileChecksum(std::string_view path, bool* complete = nullptr);

// The quick test: some record has the path's extension (compared without regard to case), and
// some record has the file's version (or the file has none) and its head checksum.
bool IsCandidate(std::string_view path, std::span<const UpdateFileRecord> records);

// The full test. Opens the update file into recs[0], reads its settings and header, and matches the
// target's version and whole-file checksum against every old-version record; exactly one must
// match, and a new-file record must have the index it selects. 0 with the update file left open in
// recs[0]; -1 (with "No matching files found!" or the more-than-one message where they apply) with
// it closed.
int InitUpdateFile(std::string_view targetPath, std::string_view updatePath, std::span<FileRec> recs,
                   UpdateFileHeader& header, UpdateFileRecord& oldRecord, NewFileRecord& newRecord);

// Lets the user choose the target, with the standard open dialog or the select-file dialog as the
// update's settings say, after a disk search when they ask for one. True with the path in `target`
// (kPathRoom bytes).
bool ChooseTarget(std::string_view updatePath, std::span<char> target);

}  // namespace update
