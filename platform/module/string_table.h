// String tables of 16-bit modules.
//
// Strings live in blocks of 16: string `id` is entry id % 16 of the STRING resource numbered
// id / 16 + 1. A block is 16 counted strings, each a length byte and that many 8-bit ANSI characters
// (no NUL); an absent string is a zero length byte. Blocks read back from a module are padded to the
// alignment unit; the padding after the 16th string is ignored.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/module/ne_module.h"

namespace platform::module {

using StringBlock = std::array<std::string, 16>;

// The block's number for string `id`.
constexpr std::uint16_t StringBlockNumber(std::uint16_t id) { return static_cast<std::uint16_t>(id / 16 + 1); }

base::Result<StringBlock> ParseStringBlock(base::Bytes data);

// String `id` of the module; nullopt when its block is absent or malformed. An empty string is a
// string that is present in its block but has no characters.
std::optional<std::string> FindString(const NeModule& module, std::uint16_t id);

}  // namespace platform::module
