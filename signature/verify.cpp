// Ed25519 signatures over files and their trusted comments, through libsodium.
#include "signature/verify.h"

#include <sodium.h>

#include <algorithm>
#include <vector>

namespace signature {

namespace {

// The message of the global signature: the signature, then the trusted comment.
std::vector<std::uint8_t> GlobalMessage(const SignatureFile& file) {
  // The comment's text goes in without its "trusted comment: " prefix or line end: for the comment
  // "t" the message is 64 + 1 = 65 bytes.
  std::vector<std::uint8_t> message(file.signature.begin(), file.signature.end());
  message.insert(message.end(), file.trustedComment.begin(), file.trustedComment.end());
  return message;
}

}  // namespace

bool NeedsFileBytes(std::string_view signatureText) {
  const Result<SignatureFile> file = ReadSignatureFile(signatureText);
  // A text that does not parse also gives false; its error is left for VerifySignature to report.
  return file && !file->prehashed;
}

Check VerifySignature(std::string_view signatureText, std::span<const PublicKey> trusted, FileDigest& digest) {
  Check check;
  Result<SignatureFile> file = ReadSignatureFile(signatureText);
  if (!file) {
    check.message = "malformed signature: " + file.error();
    return check;
  }
  // The id only picks which key to try, and the first match is taken; the signatures below decide.
  const auto key = std::find_if(trusted.begin(), trusted.end(), [&](const PublicKey& k) { return k.id == file->keyId; });
  if (key == trusted.end()) {
    check.verdict = Verdict::kOtherKey;
    check.message = "signed by key " + KeyIdText(file->keyId) + ", which is not trusted";
    return check;
  }
  // The whole file must have been fed by now. The hash serves the "ED" form; for "Ed" the message
  // is the kept bytes, so the digest must have been made to keep them.
  const std::array<std::uint8_t, 64> hash = digest.Finish();
  const std::vector<std::uint8_t>& message = digest.bytes();
  // crypto_sign_verify_detached returns 0 when the signature holds and -1 when it does not.
  const bool matches =
      file->prehashed
          ? crypto_sign_verify_detached(file->signature.data(), hash.data(), hash.size(), key->key.data()) == 0
          : crypto_sign_verify_detached(file->signature.data(), message.data(), message.size(), key->key.data()) == 0;
  if (!matches) {
    check.verdict = Verdict::kMismatch;
    check.message = "the signature does not match the file (changed since it was signed)";
    return check;
  }
  // Uses the same key as the file's signature. As the message begins with that signature, a
  // trusted comment taken from another signature file does not pass.
  const std::vector<std::uint8_t> global = GlobalMessage(*file);
  if (crypto_sign_verify_detached(file->globalSignature.data(), global.data(), global.size(), key->key.data()) != 0) {
    check.verdict = Verdict::kCommentForged;
    check.message = "the trusted comment does not match its signature";
    return check;
  }
  // Set only after both signatures held, and only here is the trusted comment handed out; each
  // earlier return leaves it empty.
  check.verdict = Verdict::kGood;
  check.trustedComment = file->trustedComment;
  return check;
}

SignatureFile SignDigest(const SecretKey& key, const std::array<std::uint8_t, 64>& digest,
                         std::string untrustedComment, std::string trustedComment) {
  SignatureFile file;
  file.prehashed = true;
  file.keyId = key.id;
  file.untrustedComment = std::move(untrustedComment);
  file.trustedComment = std::move(trustedComment);
  // This must come before GlobalMessage, which copies file.signature. The null pointer skips the
  // length output, as an Ed25519 signature is 64 bytes.
  crypto_sign_detached(file.signature.data(), nullptr, digest.data(), digest.size(), key.key.data());
  const std::vector<std::uint8_t> global = GlobalMessage(file);
  crypto_sign_detached(file.globalSignature.data(), nullptr, global.data(), global.size(), key.key.data());
  return file;
}

}  // namespace signature
