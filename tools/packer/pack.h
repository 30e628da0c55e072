// Making an update executable: the runtime with a payload of the companion library, a language
// library, an update file and an optional splash picture and readme, each compressed with our
// encoder; and taking one apart again.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <variant>
#include <string>
#include <vector>

#include "tools/packer/payload_format.h"

namespace tools::packer {

struct PackInputs {
  std::filesystem::path runtime;
  std::optional<std::filesystem::path> companion;  // none: a payload without the 32-bit library
  std::filesystem::path language;
  std::filesystem::path update;
  std::optional<std::filesystem::path> splash;
  std::optional<std::filesystem::path> readme;
};

// Called with each file's payload name and size as it is compressed.
using PackProgress = std::function<void(const std::string& name, std::uint64_t bytes)>;
// Called with what the vendor should know but what does not stop the pack (a large splash picture).
using PackWarning = std::function<void(const std::string& text)>;

// The bytes of the update executable, or the reason it cannot be made: a piece that cannot be read,
// that is not what it claims to be or that the runtime could not use (piece_checks.h), or a name
// that the runtime would refuse. A UTF-8 readme goes in as the Windows-1252 text that the runtime
// shows. The result is read back and every stream decoded and compared before it is returned.
std::variant<std::vector<std::uint8_t>, std::string> PackUpdate(const PackInputs& inputs, const PackProgress& progress,
                                                                const PackWarning& warn = {});

// The payload name of a host file name: its ANSI form, when that is a bare name of at most 255
// bytes; nothing otherwise.
std::optional<std::string> PayloadNameOf(const std::filesystem::path& file);

// Decodes one entry's stream with the runtime's engine; the engine's status on failure.
std::variant<std::vector<std::uint8_t>, std::int16_t> DecodeEntry(const PayloadEntry& entry);

}  // namespace tools::packer
