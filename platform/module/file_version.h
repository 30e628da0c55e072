// Version information of files on the host: GetFileVersionInfoSize, GetFileVersionInfo and the
// reader behind the companion library's GetFileVersion.
//
// Both module formats are served: NE modules (16-bit layout) and PE images (32-bit layout). The
// data handed out is the version resource exactly as the file stores it; VerQueryValue
// (version_info.h) reads either layout. These take host paths; the DOS-path forms that the system
// calls are layered on top by the file system stand-in.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <vector>

#include "base/result.h"
#include "platform/module/random_access.h"
#include "platform/module/version_info.h"

namespace platform::module {

// The version resource of an NE or PE file, or why there is none.
base::Result<std::vector<std::uint8_t>> ReadVersionResource(const RandomAccess& file);
base::Result<std::vector<std::uint8_t>> ReadVersionResource(const std::filesystem::path& file);

// Size of the file's version information in bytes; 0 when the file has none or cannot be read.
std::uint32_t GetFileVersionInfoSize(const std::filesystem::path& file);

// Copies the file's version information into `buffer`, cut to the buffer's size; false when the
// file has none.
bool GetFileVersionInfo(const std::filesystem::path& file, std::span<std::uint8_t> buffer);

// The fixed record of the file's version resource; nullopt when it has none.
std::optional<FixedFileInfo> ReadFileVersion(const std::filesystem::path& file);

}  // namespace platform::module
