// The files around a signature, for the subcommands that sign and check: key files, the
// signature FILE.minisig beside the file, and the keys the user trusts.
#pragma once

#include <CLI/CLI.hpp>
#include <optional>
#include <string>
#include <vector>

#include "tools/cli/command_options.h"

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

// Whether the subcommands that apply an update check its signature first.
struct TrustOptions {
  std::vector<std::string> trustedKeys;  // --trusted-key: these in place of the folders
  bool noVerify = false;                 // --no-verify: apply whatever the signature says
};
void AddTrustOptions(CLI::App& cmd, TrustOptions& options);

// Nothing when `update` may be applied: no key is trusted, or its signature FILE.minisig holds for
// one that is, or --no-verify (which says so on standard error). Otherwise the refusal, naming the
// file and which refusal it is. Called before anything of the update is read or written.
std::optional<std::string> RefuseUntrusted(const std::string& update, const TrustOptions& options,
                                           const CommonOptions& common);

}  // namespace tools::cli
