// The files around a signature, for the subcommands that sign and check: key files, the
// signature FILE.minisig beside the file, and the keys the user trusts.
#pragma once

#include <string>
#include <vector>

#include "signature/key_files.h"
#include "signature/verify.h"

namespace tools::cli {

// FILE.minisig, where minisign looks for the signature of FILE.
std::string SignatureFileOf(const std::string& file);

// The key in a public key file; the error names the file.
signature::Result<signature::PublicKey> LoadPublicKey(const std::string& path);

// The files of the folders of trusted keys, one public key a file: $XDG_CONFIG_HOME/uqarn/trusted/
// (else ~/.config/uqarn/trusted/), then /etc/uqarn/trusted/. Names starting with "." are skipped.
std::vector<std::string> TrustedKeyFiles();

// Feeds all of `file` to `digest`, in chunks; false with `error` set ("FILE: cannot be read: ...").
bool DigestFile(const std::string& file, signature::FileDigest& digest, std::string& error);

// Checks `file` against its signature `signaturePath` and the `trusted` keys. The message names
// the refusal ("unsigned: ...", "malformed signature: ...").
signature::Check CheckSignedFile(const std::string& file, const std::string& signaturePath,
                                 const std::vector<signature::PublicKey>& trusted);

}  // namespace tools::cli
