// What the public and the secret key files share: the algorithm's two bytes, the little-endian
// numbers, and the two lines that carry a key's bytes. Internal to this folder.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "base/byte_reader.h"
#include "base/result.h"

namespace signature {

inline constexpr std::uint8_t kEd[2] = {'E', 'd'};

// The 64-bit number of the 8 bytes at `p`.
inline std::uint64_t LoadLe64(const std::uint8_t* p) {
  std::uint64_t value = 0;
  base::ByteReader(base::Bytes(p, 8)).ReadU64(value);
  return value;
}

// The two lines of a key file (or one bare base64 line), decoded: `size` bytes starting with "Ed";
// `what` names the kind of file in the error.
base::Result<std::vector<std::uint8_t>> KeyFileBytes(std::string_view text, std::size_t size, const char* what);

}  // namespace signature
