/*
 * Checks the digest wrapper against known message and digest pairs, comparing lowercase hex text.
 * Each message is fed in several piece sizes, since the result must depend on the bytes alone and
 * not on how they were split.
 */
#include "fs/sha256.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace fs {
namespace {

std::string Hex(const Sha256Digest& digest) {
  std::string text;
  for (std::uint8_t byte : digest) {
    // Two hex digits and the terminator.
    char pair[3];
    std::snprintf(pair, sizeof pair, "%02x", byte);
    text += pair;
  }
  return text;
}

// The piece size must not be zero, or the loop would never advance. An empty text goes straight to
// Finish without an Update.
std::string DigestOf(const std::string& text, std::size_t piece) {
  Sha256 sha;
  for (std::size_t at = 0; at < text.size(); at += piece) {
    const std::string_view part = std::string_view(text).substr(at, piece);
    sha.Update({reinterpret_cast<const std::uint8_t*>(part.data()), part.size()});
  }
  return Hex(sha.Finish());
}

TEST(Sha256, TheStandardsExamplesWhateverThePieces) {
  struct Case {
    std::string message;
    const char* digest;
  };
  const Case cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      // 56 bytes: the length no longer fits the first block's padding.
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const Case& c : cases) {
    // SHA-256 works in 64-byte blocks: the million-byte message arrives as 15625 whole blocks, or
    // in pieces of 1000 that end 40 bytes into a block.
    for (std::size_t piece : {std::size_t{1}, std::size_t{63}, std::size_t{64}, std::size_t{1000}}) {
      if (c.message.size() > 100000 && piece < 64) continue;  // a million single bytes proves nothing more
      EXPECT_EQ(DigestOf(c.message, piece), c.digest) << c.message.size() << " bytes in pieces of " << piece;
    }
  }
}

}  // namespace
}  // namespace fs
