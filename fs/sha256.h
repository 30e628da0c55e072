// SHA-256 (FIPS 180-4), fed in pieces: the digest by which the runtime knows the companion library
// it was built with. A CRC-32 would not do for that: anyone can make a different library with the
// same CRC by changing four bytes, while two files with one SHA-256 are not known to exist.
// This file does no I/O: callers read the bytes and hand them over. The code is libsodium's.
#pragma once

#include <sodium.h>

#include <array>
#include <cstdint>
#include <span>

namespace fs {

using Sha256Digest = std::array<std::uint8_t, 32>;

class Sha256 {
 public:
  Sha256();
  void Update(std::span<const std::uint8_t> bytes);
  // The digest of every byte fed; the object is spent afterwards.
  Sha256Digest Finish();

 private:
  crypto_hash_sha256_state state_;
};

}  // namespace fs
