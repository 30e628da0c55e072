// Inspectors of `uqarn-tool inspect` that live in their own files; inspect_command.cpp lists them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <span>

namespace tools::cli {

// Update executables: `tail` is the file's last bytes.
bool LooksLikeUpdateExecutable(std::span<const std::uint8_t> tail);
int InspectUpdateExecutable(const std::filesystem::path& path, bool json);

// Update files: `head` is the file's first bytes.
bool LooksLikeUpdateFile(std::span<const std::uint8_t> head);
int InspectUpdateFile(const std::filesystem::path& path, bool json);
// The JSON report of an update file; with "error" when it cannot be read or is not valid.
nlohmann::json UpdateFileReport(const std::filesystem::path& path);

}  // namespace tools::cli
