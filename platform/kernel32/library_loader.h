// LoadLibrary, GetProcAddress and FreeLibrary for a 32-bit library: on this host a shared object,
// loaded from bytes its caller has read and checked first.
//
// The loader is given a private in-memory copy of those bytes, never the file itself: what is
// written to the file afterwards never reaches the loaded library, and a temporary folder mounted
// without the right to run programs does not stop it. Which library to load, and whether its bytes
// are the right ones, is the caller's to decide; nothing here searches for a library.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <vector>

namespace platform::kernel32 {

// A loaded library; null for none.
using HMODULE = void*;

// A library of this size or more is no library of ours (ours is about 200 KB).
inline constexpr std::uint64_t kLibraryFileLimit = 64 << 20;

// The bytes of a regular host file below kLibraryFileLimit, opened without following a link or
// waiting on a FIFO; nullopt when there is no such file or it cannot be read whole.
std::optional<std::vector<std::uint8_t>> ReadLibraryFile(const std::filesystem::path& host);

// Loads a library from its bytes (`name` is what the host's tools show for it); null when the host
// cannot make the copy or its loader refuses the bytes.
HMODULE LoadLibraryFromBytes(std::span<const std::uint8_t> bytes, const char* name);

// The address of an export by its name; nullptr when the library has none of that name.
void* GetProcAddress(HMODULE module, const char* name);

// Unloads a library that LoadLibraryFromBytes loaded; null is ignored.
void FreeLibrary(HMODULE module);

}  // namespace platform::kernel32
