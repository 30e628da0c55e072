// Identifying a target among an update's old versions: the version rule, exactly one match, and the
// new-file record selected by the version number.
#include "update/file/target_match.h"

#include <gtest/gtest.h>

#include <vector>

namespace update {
namespace {

// Sets only the fields these cases turn on: headChecksum, extension and the low version word keep
// their zero or empty values, so two records differ just by high version word, file checksum and
// version number.
UpdateFileRecord Old(std::uint32_t ms, std::uint32_t checksum, std::int16_t versionNumber) {
  UpdateFileRecord r;
  r.versionMS = ms;
  r.versionLS = 0;
  r.fileChecksum = checksum;
  r.versionNumber = versionNumber;
  return r;
}

TEST(TargetMatch, ExactlyOneRecordOfTheVersionAndChecksumSelectsItsNewRecord) {
  // Five old versions; the third and fourth have the same file, only their versions differ.
  const std::vector<UpdateFileRecord> olds = {Old(0x10000, 0xAAAA, 0), Old(0x20000, 0xBBBB, 8),
                                              Old(0x30000, 0xCCCC, 16), Old(0x40000, 0xCCCC, 24),
                                              Old(0x50000, 0xDDDD, 80)};
  // Indexes 0 to 3 exist. A version number of 8 gives 8 / 8 = 1 and so news[1], 24 gives news[3],
  // and 80 gives 10, which no record here has.
  std::vector<NewFileRecord> news(4);
  for (std::size_t i = 0; i < news.size(); ++i) news[i].newIndex = static_cast<std::int16_t>(i);
  const std::optional<TargetVersion> none;
  struct Case {
    const char* what;
    std::optional<TargetVersion> version;
    std::optional<std::uint32_t> checksum;
    TargetMismatch reason;
    std::size_t oldIndex;
    // Points into `news`, so that vector must not grow once the cases are built.
    const NewFileRecord* newRecord;
  } cases[] = {
      {"version and checksum", TargetVersion{0x20000, 0}, 0xBBBB, TargetMismatch::kNone, 1, &news[1]},
      {"no version: the checksum decides", none, 0xAAAA, TargetMismatch::kNone, 0, &news[0]},
      {"the checksum of another version", TargetVersion{0x10000, 0}, 0xBBBB, TargetMismatch::kNoMatch, 0, nullptr},
      {"a checksum of no record", none, 0x1234, TargetMismatch::kNoMatch, 0, nullptr},
      {"a checksum not known", none, std::nullopt, TargetMismatch::kNoMatch, 0, nullptr},
      {"two records match", none, 0xCCCC, TargetMismatch::kManyMatches, 0, nullptr},
      {"the version tells the two apart", TargetVersion{0x40000, 0}, 0xCCCC, TargetMismatch::kNone, 3, &news[3]},
      {"no new-file record of index 10", none, 0xDDDD, TargetMismatch::kNoNewFileRecord, 4, nullptr},
  };
  for (const Case& c : cases) {
    const TargetMatch match = IdentifyTarget(olds, news, c.version, c.checksum);
    EXPECT_EQ(match.reason, c.reason) << c.what;
    // With no match or several there is no single index to compare. kNoNewFileRecord goes on: the
    // old record was found, at index 4, and only newRecord is null.
    if (match.reason == TargetMismatch::kManyMatches || match.reason == TargetMismatch::kNoMatch) continue;
    EXPECT_EQ(match.oldIndex, c.oldIndex) << c.what;
    // Compares addresses, not contents: the match must point at the caller's own element.
    EXPECT_EQ(match.newRecord, c.newRecord) << c.what;
  }
}

}  // namespace
}  // namespace update
