// Base64 through libsodium's constant-time coder, which refuses anything but the strict form.
#include "signature/base64.h"

#include <sodium.h>

namespace signature {

std::string EncodeBase64(std::span<const std::uint8_t> bytes) {
  // The length counts the NUL as well: 42 bytes give 57, of which 56 are text.
  const std::size_t size = sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  std::string text(size, '\0');
  sodium_bin2base64(text.data(), size, bytes.data(), bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  text.resize(size - 1);  // the coder's terminating NUL
  return text;
}

std::optional<std::vector<std::uint8_t>> DecodeBase64(std::string_view text) {
  // Room for the longest result: 56 characters give 45 bytes for the 42 they hold, and a partial
  // last group still fits.
  std::vector<std::uint8_t> bytes(text.size() / 4 * 3 + 3);
  std::size_t length = 0;
  const char* end = nullptr;
  // Given an end pointer, the decoder stops at the first foreign character and still succeeds, so
  // only the comparison with `end` catches trailing bytes.
  if (sodium_base642bin(bytes.data(), bytes.size(), text.data(), text.size(), nullptr, &length, &end,
                        sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size()) {
    return std::nullopt;
  }
  bytes.resize(length);
  return bytes;
}

}  // namespace signature
