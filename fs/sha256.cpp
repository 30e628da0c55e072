// SHA-256; see sha256.h. libsodium's, which the runtime carries for its signature check anyway.
#include "fs/sha256.h"

namespace fs {

Sha256::Sha256() { crypto_hash_sha256_init(&state_); }

void Sha256::Update(std::span<const std::uint8_t> bytes) { crypto_hash_sha256_update(&state_, bytes.data(), bytes.size()); }

Sha256Digest Sha256::Finish() {
  Sha256Digest digest{};
  crypto_hash_sha256_final(&state_, digest.data());
  return digest;
}

}  // namespace fs
