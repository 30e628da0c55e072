// Key and signature files and the check of a signed file; see trust_check.h.
#include "signature/trust_check.h"

#include "platform/host/settings_file.h"

namespace signature {

// Finds and loads key and signature files, then runs the check of a signed file. Failures come
// back as an Error or a verdict with a message. CheckSignedFile ties the steps together: signature
// text, then the caller's bytes, then VerifySignature.
std::filesystem::path SignatureFileOf(const std::filesystem::path& file) {
  return std::filesystem::path(file.string() + ".minisig");
}

Result<PublicKey> LoadPublicKey(const std::filesystem::path& file) {
  const platform::host::SettingsText text = platform::host::ReadSettingsFile(file, kMaxKeyOrSignatureFile);
  if (!text.text) return Error{text.error};
  Result<PublicKey> key = ReadPublicKey(*text.text);
  if (!key) return Error{file.string() + ": " + key.error()};
  return key;
}

Result<std::vector<PublicKey>> LoadTrustedKeys(std::span<const std::filesystem::path> files) {
  std::vector<PublicKey> keys;
  for (const std::filesystem::path& file : files) {
    Result<PublicKey> key = LoadPublicKey(file);
    if (!key) return Error{"trusted key " + key.error()};
    // Reached only for a key that was read; one bad file drops those gathered before it. No files
    // at all give an empty list, not an error.
    keys.push_back(*key);
  }
  return keys;
}

Check CheckSignedFile(std::span<const PublicKey> keys, const std::filesystem::path& signatureFile,
                      const ReadSignedFile& read) {
  Check check;
  const platform::host::SettingsText text = platform::host::ReadSettingsFile(signatureFile, kMaxKeyOrSignatureFile);
  if (text.missing) {
    check.verdict = Verdict::kUnsigned;
    check.message = "unsigned: there is no signature " + signatureFile.string();
    return check;
  }
  // The verdict stays at kMalformed, the value a new Check starts with.
  if (!text.text) {
    check.message = "malformed signature: " + text.error;
    return check;
  }
  // Must be settled before the first byte is fed. A malformed text gives false here, so the file
  // is still read before VerifySignature reports it.
  FileDigest digest(NeedsFileBytes(*text.text));
  std::string error;
  if (!read(digest, error)) {
    check.verdict = Verdict::kUnreadable;
    check.message = error;
    return check;
  }
  check = VerifySignature(*text.text, keys, digest);
  if (check.verdict == Verdict::kMalformed) check.message += " (" + signatureFile.string() + ")";
  return check;
}

}  // namespace signature
