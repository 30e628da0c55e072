// Reading and writing FILE.minisig; the layout is drawn in signature_file.h.
#include "signature/signature_file.h"

#include <cstring>

#include "signature/base64.h"
#include "signature/text_lines.h"

namespace signature {

// Turns the four-line text of a signature file into a SignatureFile and back. The reader stops at
// the first rule that fails and returns an Error naming it; line count, comment prefixes and
// decoded lengths are each tested before the bytes they cover are used. It only takes the file
// apart: whether the signatures hold is decided in VerifySignature.
Result<SignatureFile> ReadSignatureFile(std::string_view text) {
  const std::vector<std::string_view> lines = SplitLines(text);
  if (lines.size() < 4) return Error{"the signature file is cut short (" + std::to_string(lines.size()) + " of 4 lines)"};
  if (lines.size() > 4) return Error{"the signature file has more than 4 lines"};
  SignatureFile file;
  std::string_view untrusted = lines[0];
  std::string_view trusted = lines[2];
  if (!StripPrefix(untrusted, "untrusted comment: ")) return Error{"the signature file's first line is no untrusted comment"};
  if (!StripPrefix(trusted, "trusted comment: ")) return Error{"the signature file's third line is no trusted comment"};
  file.untrustedComment = untrusted;
  file.trustedComment = trusted;
  const std::optional<std::vector<std::uint8_t>> sig = DecodeBase64(lines[1]);
  // 74 is 2 algorithm bytes + 8 of key id + 64 of signature. The memcmp and memcpy calls below
  // read up to offset 73 and rely on this test.
  if (!sig || sig->size() != 74) return Error{"the signature file's signature line is malformed"};
  if (std::memcmp(sig->data(), "ED", 2) == 0) {
    file.prehashed = true;
  } else if (std::memcmp(sig->data(), "Ed", 2) == 0) {
    file.prehashed = false;
  } else {
    return Error{"the signature file names an unknown algorithm"};
  }
  std::memcpy(file.keyId.data(), sig->data() + 2, 8);
  std::memcpy(file.signature.data(), sig->data() + 10, 64);
  const std::optional<std::vector<std::uint8_t>> global = DecodeBase64(lines[3]);
  if (!global || global->size() != 64) return Error{"the signature file's global signature is malformed"};
  std::memcpy(file.globalSignature.data(), global->data(), 64);
  return file;
}

// Neither comment may hold a newline: it would add a fifth line, which ReadSignatureFile refuses.
std::string WriteSignatureFile(const SignatureFile& file) {
  std::uint8_t sig[74];
  std::memcpy(sig, file.prehashed ? "ED" : "Ed", 2);
  std::memcpy(sig + 2, file.keyId.data(), 8);
  std::memcpy(sig + 10, file.signature.data(), 64);
  return "untrusted comment: " + file.untrustedComment + "\n" + EncodeBase64(sig) + "\ntrusted comment: " +
         file.trustedComment + "\n" + EncodeBase64(file.globalSignature) + "\n";
}

}  // namespace signature
