// Base64 in its original alphabet with padding, as the key and signature files carry it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace signature {

std::string EncodeBase64(std::span<const std::uint8_t> bytes);
// Nothing unless all of `text` is valid base64 (no spaces, no trailing bytes).
std::optional<std::vector<std::uint8_t>> DecodeBase64(std::string_view text);

}  // namespace signature
