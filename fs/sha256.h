// SHA-256 (FIPS 180-4), fed in pieces: the digest by which the runtime knows the companion library
// it was built with. A CRC-32 would not do for that: anyone can make a different library with the
// same CRC by changing four bytes, while two files with one SHA-256 are not known to exist.
// This file does no I/O: callers read the bytes and hand them over.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace fs {

using Sha256Digest = std::array<std::uint8_t, 32>;

class Sha256 {
 public:
  void Update(std::span<const std::uint8_t> bytes);
  // The digest of every byte fed; the object is spent afterwards.
  Sha256Digest Finish();

 private:
  void Compress(const std::uint8_t block[64]);

  std::array<std::uint32_t, 8> state_ = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                         0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
  std::array<std::uint8_t, 64> block_{};
  std::size_t filled_ = 0;    // bytes waiting in block_
  std::uint64_t length_ = 0;  // bytes fed in all
};

}  // namespace fs
