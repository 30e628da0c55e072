// Whole host files for the subcommands whose work needs all of a file at once (the encoder takes
// its whole input).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace tools::cli {

// Reads all of a regular file, or of standard input for "-". False with `error` set to the
// system's reason.
bool ReadHostFile(const std::filesystem::path& path, std::vector<std::uint8_t>& data, std::string& error);

}  // namespace tools::cli
