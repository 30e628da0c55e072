// The files around a check: public key files, the signature FILE.minisig beside a file, and the
// check of a file against the keys a user trusts, for the tool and the runtime alike. The signed
// file's bytes come from the caller, who decides how it reads them (the runtime checks the very
// bytes it then unpacks).
#pragma once

#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "signature/key_files.h"
#include "signature/verify.h"

namespace signature {

// Key and signature files are a few lines; anything much larger is not one.
inline constexpr std::size_t kMaxKeyOrSignatureFile = 64 * 1024;

// FILE.minisig, where minisign looks for the signature of FILE.
std::filesystem::path SignatureFileOf(const std::filesystem::path& file);

// The key in a public key file; the error names the file.
Result<PublicKey> LoadPublicKey(const std::filesystem::path& file);

// The keys of the files a user trusts. The error names the first file that cannot be read or
// holds no key ("trusted key FILE: ..."): whom the user trusts is then unknown.
Result<std::vector<PublicKey>> LoadTrustedKeys(std::span<const std::filesystem::path> files);

// Feeds every byte of the signed file, in order, to `digest`; false with the reason in `error`.
using ReadSignedFile = std::function<bool(FileDigest& digest, std::string& error)>;

// The signature file is read first (none: kUnsigned; one that cannot be read: kMalformed), so
// that its form decides what the digest keeps and a file that is not even signed is not read;
// then `read` feeds the file (kUnreadable when it fails) and the signature is checked.
Check CheckSignedFile(std::span<const PublicKey> keys, const std::filesystem::path& signatureFile,
                      const ReadSignedFile& read);

}  // namespace signature
