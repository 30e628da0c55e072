// The update maker: from one or more old versions of a file and its new version, an update file
// that the patch engine rebuilds exactly.
//
// Each old version gets a record (its file version when it has a version resource, its head and
// whole-file CRC-32s, its extension, its number in table order). Old versions with the same
// content share one entry of the old fork table. The patch stream is either one sequential
// compressed block for the whole new file or one difference block per distinct old content,
// whichever is smaller; an empty old version can only be served by the compressed block.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tools/maker/difference_encoder.h"
#include "tools/maker/update_writer.h"
#include "update/file/update_file.h"

namespace tools::maker {

enum class PatchMethod { kSmaller, kDifference, kCompressed };

struct MakeOptions {
  std::filesystem::path next;
  std::vector<std::filesystem::path> olds;  // at most 8
  update::SettingsBlock settings;          // the builder's paths are filled in by MakeUpdate
  PatchMethod method = PatchMethod::kSmaller;
  std::function<void(const std::string&)> progress;  // lines of progress for long work
};

struct MakeResult {
  Bytes file;
  std::string method;               // "difference" or "compressed"
  std::uint64_t differenceSize = 0;  // patch stream bytes of each method (0: not tried)
  std::uint64_t compressedSize = 0;
  DifferenceStats stats;
  std::vector<std::string> notes;   // e.g. versions read from version resources
};

// Nothing on failure, with `error` saying why.
std::optional<MakeResult> MakeUpdate(const MakeOptions& options, std::string& error);

// The default settings a vendor expects: the new file takes the target's own path, a ".old" copy
// is kept, the select-file dialog is shown after a search of the fixed disks, the new file gets the
// times it had when the update was made.
update::SettingsBlock DefaultSettings();

// The compressed stream of `data`, by our encoder.
Bytes CompressStream(const Bytes& data);

}  // namespace tools::maker
