// Signing a file and checking its signature against the keys a user trusts.
//
// A check gives one of the verdicts below, so that a refusal can say which it is. The order of
// the checks is that of minisign: the key id first (a signature by another key is named so, not
// reported as a mismatch), then the signature over the file, then the global signature over the
// trusted comment.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "signature/file_digest.h"
#include "signature/key_files.h"
#include "signature/signature_file.h"

namespace signature {

enum class Verdict {
  kGood,
  kUnsigned,        // no signature file: found by the caller, who looks for it
  kMalformed,       // the signature file cannot be read
  kOtherKey,        // made by a key that is not trusted
  kMismatch,        // the file is not what was signed
  kCommentForged,   // the trusted comment is not what was signed
  kUnreadable,      // the signed file itself cannot be read
};

struct Check {
  Verdict verdict = Verdict::kMalformed;
  std::string message;         // for a refusal: which one, in words
  std::string trustedComment;  // for kGood
};

// Checks the text of a signature file against `trusted` and the file fed to `digest` (made with
// the bytes kept when the signature may be of the older form: see NeedsFileBytes).
Check VerifySignature(std::string_view signatureText, std::span<const PublicKey> trusted, FileDigest& digest);
// True when the signature text is of the older form that signs the whole file.
bool NeedsFileBytes(std::string_view signatureText);

// A signature of the file whose BLAKE2b-512 is `digest`, in the form made by default.
SignatureFile SignDigest(const SecretKey& key, const std::array<std::uint8_t, 64>& digest,
                         std::string untrustedComment, std::string trustedComment);

}  // namespace signature
