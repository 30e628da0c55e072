// Applying an update file without any user interface: the target is identified as the update
// procedure identifies it (file version and whole-file CRC-32 against every old-version record),
// the new file is rebuilt by the patch engine under a temporary name beside the output and proved
// by its CRC-32, and only then given the output's name. Nothing of a failed rebuild is left behind.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace tools::apply {

struct ApplyResult {
  bool ok = false;
  std::string message;            // success: what was written; failure: what was wrong, in words
  std::filesystem::path output;   // where the new file went
  std::int16_t status = 0;        // the patch engine's status when it ran
};

// `output` defaults to the target's folder and the new file's name with ".new" added.
ApplyResult ApplyUpdate(const std::filesystem::path& updateFile, const std::filesystem::path& target,
                        const std::optional<std::filesystem::path>& output);

// Starts both engines once for the process.
void StartEngines();

}  // namespace tools::apply
