// The update file: signature, header, the two record tables and the settings block, and the
// routines that read them through the file layer.
//
// An update file is hostile input. Every reader checks that what it reads lies inside the file and
// inside its table: a file that ends before a field, a header whose offsets or lengths point past
// the end, or a kept string too long for its 260-byte buffer is not a valid update file. The patch
// blocks themselves (fork tables, patch stream) are read by the patch engine, not here; neither is
// choosing or identifying the target.
//
// Layout (all numbers little-endian):
//   0   8   "TDPUNRAQ"
//   8   2   format number 4
//   10  2   format number 1
//   12  4   offset of the settings block
//   16  52  UpdateFileHeader
//   ... the tables, patch blocks 1 to 3 and the settings, where the header and offset 12 say
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "fs/file_ops.h"

namespace update {

inline constexpr std::string_view kSignature = "TDPUNRAQ";
inline constexpr std::uint16_t kFormatMajor = 4;
inline constexpr std::uint16_t kFormatMinor = 1;
inline constexpr std::uint32_t kHeaderOffset = 16;
inline constexpr std::uint32_t kHeaderSize = 52;
inline constexpr std::uint32_t kOldRecordSize = 274;
inline constexpr std::uint32_t kNewRecordSize = 550;
inline constexpr std::size_t kSettingsStringRoom = 260;  // 259 characters and a NUL

// Thirteen 32-bit words at file offset 16.
struct UpdateFileHeader {
  std::uint32_t unused = 0;            // header offset 0: not read
  std::uint32_t oldRecordsOffset = 0;  // UpdateFileRecord table
  std::uint32_t oldRecordsLength = 0;  // bytes; records = length / 274, remainder unread
  std::uint32_t newRecordsOffset = 0;  // NewFileRecord table
  std::uint32_t newRecordsLength = 0;  // bytes; records = length / 550
  std::uint32_t dfLength = 0;          // size of the new data fork; not read by the runtime
  std::uint32_t dfCheckSum = 0;        // CRC-32 of the complete new file
  std::uint32_t oldForkTableOffset = 0;  // patch block 1
  std::uint32_t oldForkTableLength = 0;  // 0: absent
  std::uint32_t newForkTableOffset = 0;  // patch block 2
  std::uint32_t newForkTableLength = 0;  // 0: absent
  std::uint32_t patchOffset = 0;         // patch block 3, the patch stream
  std::uint32_t patchLength = 0;

  // The word at a header offset (0, 4, ... 48), as the patch engine addresses the fork information
  // of new file f at 20 + 8 * f; nothing for an offset outside the header.
  std::optional<std::uint32_t> WordAt(std::int32_t headerOffset) const;
};

// One known old version of the file (274 bytes).
struct UpdateFileRecord {
  std::uint32_t versionMS = 0;     // major << 16 | minor
  std::uint32_t versionLS = 0;     // third << 16 | fourth
  std::uint32_t headChecksum = 0;  // CRC-32 of the first 1,024 bytes (or all, if fewer)
  std::uint32_t fileChecksum = 0;  // CRC-32 of the whole file
  std::array<char, 256> extension{};  // ".exe", NUL-terminated; bytes after the NUL mean nothing
  std::int16_t versionNumber = 0;  // the new record is the one with newIndex = versionNumber / 8

  std::string_view Extension() const;
};

// One new file (550 bytes).
struct NewFileRecord {
  std::array<std::uint8_t, 272> unused{};  // not read by the runtime
  std::uint64_t creationTime = 0;   // 100 ns since 1601-01-01, UTC
  std::uint64_t lastWriteTime = 0;  // the same form
  std::array<char, 256> fileName{};  // bare name, NUL-terminated
  std::uint16_t dosDate = 0;         // local time, DOS form
  std::uint16_t dosTime = 0;
  std::int16_t newIndex = 0;

  std::string_view FileName() const;
};

// What becomes of the old file (UpdateSettings::keepOldFile).
enum KeepOldFile : std::int16_t {
  kKeepOldFile = 0,    // kept (beside the new one, or under its ".old" name)
  kDeleteOldFile = 1,  // deleted once the new file stands in place
  kAskKeepOldFile = 2, // the user is asked: Yes keeps, No deletes
};

// Where the new version is written (UpdateSettings::outputNaming). Any other value: outputName,
// relative to the current folder.
enum OutputNaming : std::int16_t {
  kOutputAskSaveDialog = 0,  // the user names it in a save dialog
  kOutputOverTarget = 1,     // the target's own path
  kOutputNewFileName = 2,    // the new file record's fileName, in the target's folder
  kOutputOutputName = 3,     // the settings' outputName, in the target's folder
};

// The current update settings: the kept fields of the settings block.
struct UpdateSettings {
  std::int16_t keepOldFile = kKeepOldFile;         // a KeepOldFile
  std::int16_t outputNaming = kOutputAskSaveDialog;  // an OutputNaming
  std::int16_t creationTimeSource = 0;  // 0 to 3
  std::int16_t writeTimeSource = 0;     // 0 to 3
  std::int16_t searchDisks = 0;
  std::int16_t useOpenDialog = 0;
  std::int16_t writeLog = 0;
  std::int16_t openFolder = 0;
  std::array<char, kSettingsStringRoom> outputName{};
  std::array<char, kSettingsStringRoom> promptText{};
  std::array<char, kSettingsStringRoom> searchFolder{};
};

// The program-wide copy that every reading of the settings overwrites.
UpdateSettings& CurrentUpdateSettings();

// The whole settings block as it is stored, skipped fields included (the maker writes it, the
// inspector shows it).
struct SettingsBlock {
  std::uint8_t valid = 1;
  std::uint32_t skipped = 0;
  std::string newVersionPath;   // the builder's own paths, skipped by the runtime
  std::string oldVersionPaths;  // CR LF between paths
  std::uint8_t keepOldFile = 0;
  std::uint8_t outputNaming = 1;
  std::string outputName;
  std::uint8_t creationTimeSource = 0;
  std::uint8_t writeTimeSource = 0;
  std::string skipped10;
  std::string skipped11;
  std::string promptText;
  std::uint8_t searchDisks = 1;
  std::uint8_t useOpenDialog = 0;
  std::uint8_t writeLog = 0;
  std::uint8_t openFolder = 0;
  std::string searchFolder;
};

// The readers below say why an update file is not valid in a base::Error, for tools; the runtime
// only says this.
inline constexpr std::string_view kNotValidMessage = "This is not a valid update file";

// Checks the signature and the format numbers, reads the settings into the current update settings
// (expanding the path variables of a non-empty search folder) and leaves the file at offset 16.
// False for a file that is not a valid update file; `error`, when given, says why.
bool ReadUpdateSettings(fs::FileRef file, base::Error* error = nullptr);

// Reads the settings block at `offset` whole, without touching the current settings. Nothing
// when it is damaged (`error` says how).
std::optional<SettingsBlock> ReadSettingsBlock(fs::FileRef file, std::uint32_t offset,
                                               base::Error* error = nullptr);

// The offset of the settings block, the 32-bit number at offset 12; nothing when the file ends
// before it. The signature is not checked: ReadUpdateSettings does that.
std::optional<std::uint32_t> ReadSettingsOffset(fs::FileRef file);

// The 52 bytes at offset 16. False when the file ends before them, or when a table or patch block
// that the header locates runs past the end of the file.
bool ReadUpdateFileHeader(fs::FileRef file, UpdateFileHeader& header, base::Error* error = nullptr);

// The records of the two tables, at most `limit` of each (the count comes from the table length).
bool ReadOldRecords(fs::FileRef file, const UpdateFileHeader& header, std::vector<UpdateFileRecord>& out,
                    std::size_t limit = SIZE_MAX, base::Error* error = nullptr);
bool ReadNewRecords(fs::FileRef file, const UpdateFileHeader& header, std::vector<NewFileRecord>& out,
                    std::size_t limit = SIZE_MAX, base::Error* error = nullptr);

// Field-by-field decoding of records held in memory.
UpdateFileHeader ParseUpdateFileHeader(std::span<const std::uint8_t, kHeaderSize> bytes);
UpdateFileRecord ParseUpdateFileRecord(std::span<const std::uint8_t, kOldRecordSize> bytes);
NewFileRecord ParseNewFileRecord(std::span<const std::uint8_t, kNewRecordSize> bytes);

}  // namespace update
