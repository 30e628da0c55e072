// Fuzz target of the key and signature file readers: the bytes are read as a public key, a secret
// key file (opened when it has no password: scrypt at a file's own cost is no parser's work) and a
// signature file, which is then checked against a fixed key over the same bytes. None of it may
// crash, hang or read out of bounds.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "signature/key_files.h"
#include "signature/signature_file.h"
#include "signature/verify.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)signature::ReadPublicKey(text);
  const auto secret = signature::ReadSecretKeyFile(text);
  if (secret && !secret->encrypted) (void)signature::OpenSecretKey(*secret, "");
  const signature::PublicKey trusted[1] = {signature::PublicKey{}};
  signature::FileDigest digest(signature::NeedsFileBytes(text));
  digest.Update(std::span(data, size));
  (void)signature::VerifySignature(text, trusted, digest);
  return 0;
}
