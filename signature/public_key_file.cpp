// Reading and writing public key files; the layout is drawn in key_files.h.
#include <cstdio>
#include <cstring>

#include "signature/base64.h"
#include "signature/key_file_bytes.h"
#include "signature/key_files.h"
#include "signature/text_lines.h"

namespace signature {

namespace {

constexpr std::size_t kPublicSize = 42;

}  // namespace

// The two lines of a key file: the comment, and the decoded bytes of the second line.
Result<std::vector<std::uint8_t>> KeyFileBytes(std::string_view text, std::size_t size, const char* what) {
  const std::vector<std::string_view> lines = SplitLines(text);
  std::string_view encoded;
  // A lone comment line also lands here and is refused below, as its spaces are not base64.
  if (lines.size() == 1) {
    encoded = lines[0];
  } else if (lines.size() == 2 && lines[0].starts_with("untrusted comment: ")) {
    encoded = lines[1];
  } else {
    return Error{std::string("not a ") + what + " file (two lines: \"untrusted comment: ...\" and the key)"};
  }
  std::optional<std::vector<std::uint8_t>> bytes = DecodeBase64(encoded);
  if (!bytes) return Error{std::string("not a ") + what + " file: the key line is not base64"};
  // The exact length is settled before the first two bytes are compared, so an empty or one-byte
  // result is never read past its end. It also lets callers copy from fixed offsets without checks
  // of their own, and keeps a 158-byte secret key from passing as a public one.
  if (bytes->size() != size) return Error{std::string("not a ") + what + " file: the key has the wrong length"};
  if (std::memcmp(bytes->data(), kEd, 2) != 0) return Error{std::string("not a ") + what + " file: not an Ed25519 key"};
  return std::move(*bytes);
}

std::string KeyIdText(const KeyId& id) {
  char text[17];
  // The last stored byte prints first: ED 83 E2 5E 90 08 1C 65 becomes 651C08905EE283ED. Zero
  // padding keeps the text at 16 digits when the high bytes are zero.
  std::snprintf(text, sizeof text, "%016llX", static_cast<unsigned long long>(LoadLe64(id.data())));
  return text;
}

Result<PublicKey> ReadPublicKey(std::string_view text) {
  Result<std::vector<std::uint8_t>> bytes = KeyFileBytes(text, kPublicSize, "public key");
  if (!bytes) return Error{bytes.error()};
  PublicKey key;
  // The id follows the two algorithm bytes, and the key fills the rest: 2 + 8 + 32 = 42.
  std::memcpy(key.id.data(), bytes->data() + 2, 8);
  std::memcpy(key.key.data(), bytes->data() + 10, 32);
  return key;
}

// The comment line is made anew from the id, since ReadPublicKey keeps none of the text it read.
std::string WritePublicKey(const PublicKey& key) {
  std::uint8_t bytes[kPublicSize];
  std::memcpy(bytes, kEd, 2);
  std::memcpy(bytes + 2, key.id.data(), 8);
  std::memcpy(bytes + 10, key.key.data(), 32);
  return "untrusted comment: minisign public key " + KeyIdText(key.id) + "\n" + EncodeBase64(bytes) + "\n";
}

}  // namespace signature
