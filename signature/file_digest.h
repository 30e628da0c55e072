// What a signature covers, fed in pieces as a file is read: the BLAKE2b-512 of the file, and for
// the older form that signs the file itself, the file's bytes. Memory stays small for the form
// made by default; the older form keeps the whole file, as Ed25519 over a message needs it.
#pragma once

#include <sodium.h>

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace signature {

class FileDigest {
 public:
  // `keepBytes` for a signature of the older form.
  explicit FileDigest(bool keepBytes = false);
  void Update(std::span<const std::uint8_t> bytes);
  // The BLAKE2b-512 of everything fed; call once.
  std::array<std::uint8_t, 64> Finish();
  const std::vector<std::uint8_t>& bytes() const { return bytes_; }

 private:
  crypto_generichash_state state_;
  bool keepBytes_;
  std::vector<std::uint8_t> bytes_;
};

}  // namespace signature
