// Whole host files for the subcommands: read into memory, and written so that the named file only
// ever appears complete (a temporary file beside it, flushed, then renamed over the name).
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace tools::cli {

// False with `error` set to the system's reason.
bool ReadHostFile(const std::filesystem::path& path, std::vector<std::uint8_t>& data, std::string& error);
bool WriteHostFileAtomically(const std::filesystem::path& path, std::span<const std::uint8_t> data, unsigned mode,
                             std::string& error);

}  // namespace tools::cli
