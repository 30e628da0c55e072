// The signature file FILE.minisig, in the minisign format: four text lines.
//
//   untrusted comment: TEXT          free text, not signed
//   base64 of  algorithm (2) | key id (8) | signature (64)
//   trusted comment: TEXT            signed by the global signature
//   base64 of  global signature (64)
//
// Algorithm "ED": the signature is over the BLAKE2b-512 of the file (the form made by default);
// "Ed": over the file itself (the older form, still read). The global signature is over the
// 64 signature bytes followed by the trusted comment's text.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "signature/key_files.h"

namespace signature {

struct SignatureFile {
  bool prehashed = true;  // "ED"; false for "Ed"
  KeyId keyId{};
  std::array<std::uint8_t, 64> signature{};
  std::string untrustedComment;
  std::string trustedComment;
  std::array<std::uint8_t, 64> globalSignature{};
};

Result<SignatureFile> ReadSignatureFile(std::string_view text);
std::string WriteSignatureFile(const SignatureFile& file);

}  // namespace signature
