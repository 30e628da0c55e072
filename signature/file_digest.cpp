// BLAKE2b-512 of a file fed in pieces.
#include "signature/file_digest.h"

#include <stdexcept>

namespace signature {

FileDigest::FileDigest(bool keepBytes) : keepBytes_(keepBytes) {
  if (sodium_init() < 0) throw std::runtime_error("the cryptographic library cannot start");
  crypto_generichash_init(&state_, nullptr, 0, 64);
}

void FileDigest::Update(std::span<const std::uint8_t> bytes) {
  crypto_generichash_update(&state_, bytes.data(), bytes.size());
  if (keepBytes_) bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
}

std::array<std::uint8_t, 64> FileDigest::Finish() {
  std::array<std::uint8_t, 64> digest{};
  crypto_generichash_final(&state_, digest.data(), digest.size());
  return digest;
}

}  // namespace signature
