// BLAKE2b-512 of a file fed in pieces.
#include "signature/file_digest.h"

namespace signature {

// No sodium_init here: hashing and checking a signature need neither random numbers nor the
// faster variants it picks, and the generic code is there without it. Starting the library would
// bring all of it into the runtime (about 190 kB of ciphers and password hashes it never uses);
// the key operations, which need random numbers, start it themselves.
FileDigest::FileDigest(bool keepBytes) : keepBytes_(keepBytes) {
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
