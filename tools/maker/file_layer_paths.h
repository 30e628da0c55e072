// The file layer as the vendor's tools reach it: host paths turned into the DOS paths that the file
// layer takes, with the 32-bit services set up so that long names work.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace tools::maker {

// Sets up the 32-bit services once for the whole process (no companion library is needed for what
// the tools do).
void UseFileLayer();

// The DOS path that reaches a host path through the drives of the host profile; nothing when no
// drive reaches it.
std::optional<std::string> DosPathOf(const std::filesystem::path& host);

}  // namespace tools::maker
