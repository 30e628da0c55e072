// The host files behind a signature, for the subcommands that sign and check: a file read for
// its digest, and the options that say which keys an apply trusts (the folders of trusted keys
// are the platform's, platform/host/trusted_keys.h; key and signature files are read by
// signature/trust_check.h).
#pragma once

#include <CLI/CLI.hpp>
#include <optional>
#include <string>
#include <vector>

#include "tools/cli/command_options.h"

#include "signature/key_files.h"
#include "signature/trust_check.h"
#include "signature/verify.h"

namespace tools::cli {

// Feeds all of `file` to `digest`, in chunks; false with `error` set ("FILE: cannot be read: ...").
bool DigestFile(const std::string& file, signature::FileDigest& digest, std::string& error);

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
