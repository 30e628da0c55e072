// Which old version of an update a target is, from what is known of the target (its file version
// and its whole-file CRC-32): the one rule that both the update procedure and the headless apply
// identify a target by. Nothing here reads a file.
//
// A record is the target's when the target has no version or the same version, and the same
// checksum; exactly one record may be. The new-file record that belongs to it is the one whose
// index is the old record's version number divided by eight.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "update/file/update_file.h"

namespace update {

// A file version as its resource holds it: major << 16 | minor, third << 16 | fourth.
struct TargetVersion {
  std::uint32_t ms = 0;
  std::uint32_t ls = 0;
};

// Why a target is not identified.
enum class TargetMismatch {
  kNone,             // identified
  kNoMatch,          // no old-version record has its version and checksum
  kManyMatches,      // more than one has
  kNoNewFileRecord,  // one has, but no new-file record has the index it selects
};

struct TargetMatch {
  TargetMismatch reason = TargetMismatch::kNone;
  std::size_t oldIndex = 0;                  // the old-version record, when one matched
  const NewFileRecord* newRecord = nullptr;  // its new-file record, when identified

  explicit operator bool() const { return reason == TargetMismatch::kNone; }
};

// True when a target with `version` (none: no version resource) may be the old version `record`.
bool VersionMatches(const std::optional<TargetVersion>& version, const UpdateFileRecord& record);

// The indexes of the old-version records that a target with `version` may be.
std::vector<std::size_t> RecordsWithVersion(std::span<const UpdateFileRecord> olds,
                                            const std::optional<TargetVersion>& version);

// The new-file record that belongs to `old`; null when there is none.
const NewFileRecord* NewFileRecordFor(std::span<const NewFileRecord> news, const UpdateFileRecord& old);

// Identifies the target. A checksum that is not known (the file could not be read to its end)
// matches no record.
TargetMatch IdentifyTarget(std::span<const UpdateFileRecord> olds, std::span<const NewFileRecord> news,
                           const std::optional<TargetVersion>& version, std::optional<std::uint32_t> checksum);

}  // namespace update
