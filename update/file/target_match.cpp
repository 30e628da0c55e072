// Identifying a target among an update's old versions; see target_match.h.
#include "update/file/target_match.h"

#include <algorithm>

namespace update {

// A target without a version passes for every record, which leaves the decision to the checksum.
bool VersionMatches(const std::optional<TargetVersion>& version, const UpdateFileRecord& record) {
  return !version || (version->ms == record.versionMS && version->ls == record.versionLS);
}

std::vector<std::size_t> RecordsWithVersion(std::span<const UpdateFileRecord> olds,
                                            const std::optional<TargetVersion>& version) {
  std::vector<std::size_t> indexes;
  for (std::size_t i = 0; i < olds.size(); ++i) {
    if (VersionMatches(version, olds[i])) indexes.push_back(i);
  }
  return indexes;
}

const NewFileRecord* NewFileRecordFor(std::span<const NewFileRecord> news, const UpdateFileRecord& old) {
  // The division drops the remainder: version numbers 16 to 23 all select index 2.
  const auto key = static_cast<std::int16_t>(old.versionNumber / 8);
  const auto found = std::find_if(news.begin(), news.end(), [&](const NewFileRecord& r) { return r.newIndex == key; });
  // The pointer leads into the caller's span, so those records must outlive the result.
  return found == news.end() ? nullptr : &*found;
}

TargetMatch IdentifyTarget(std::span<const UpdateFileRecord> olds, std::span<const NewFileRecord> news,
                           const std::optional<TargetVersion>& version, std::optional<std::uint32_t> checksum) {
  TargetMatch match;
  int matches = 0;
  // With no checksum nothing is counted, and the result is kNoMatch.
  if (checksum) {
    for (const std::size_t i : RecordsWithVersion(olds, version)) {
      if (*checksum != olds[i].fileChecksum) continue;
      ++matches;
      // After several matches this holds the last one, and after none it is still 0, so the reason
      // must be looked at before the index is used.
      match.oldIndex = i;
    }
  }
  if (matches == 0) {
    match.reason = TargetMismatch::kNoMatch;
  } else if (matches > 1) {
    match.reason = TargetMismatch::kManyMatches;
  } else {
    // Reached with exactly one match. If no new-file record fits, oldIndex still names the matched
    // record.
    match.newRecord = NewFileRecordFor(news, olds[match.oldIndex]);
    if (!match.newRecord) match.reason = TargetMismatch::kNoNewFileRecord;
  }
  return match;
}

}  // namespace update
