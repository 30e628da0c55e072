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
#include <span>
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
  // Where streams that do not fit the maker's memory wait until the update is written (files
  // without names, gone when the make ends); empty: the system's temporary folder.
  std::filesystem::path scratchFolder;
  std::uint64_t streamMemory = 64ull << 20;  // how much of those streams may be held in memory
};

struct MakeResult {
  Bytes file;                       // by the overload that keeps the update in memory
  std::uint64_t fileSize = 0;
  std::string method;               // "difference" or "compressed"
  std::uint64_t differenceSize = 0;  // patch stream bytes of each method (0: not tried)
  std::uint64_t compressedSize = 0;
  DifferenceStats stats;
  std::vector<std::string> notes;   // e.g. versions read from version resources
};

// Takes the update's bytes in order; false, with the error set, when they cannot be kept.
using UpdateSink = std::function<bool(std::span<const std::uint8_t> bytes, std::string& error)>;

// Writes the update to `write` once it is made, never holding it whole; nothing on failure, with
// `error` saying why (after some bytes were written, when the failure is the sink's).
std::optional<MakeResult> MakeUpdate(const MakeOptions& options, const UpdateSink& write, std::string& error);
// The same with the update in MakeResult::file, for updates known to be small.
std::optional<MakeResult> MakeUpdate(const MakeOptions& options, std::string& error);

// The default settings a vendor expects: the new file takes the target's own path, a ".old" copy
// is kept, the select-file dialog is shown after a search of the fixed disks, the new file gets the
// times it had when the update was made.
update::SettingsBlock DefaultSettings();

// The compressed stream of `data`, by our encoder.
Bytes CompressStream(const Bytes& data);

}  // namespace tools::maker
