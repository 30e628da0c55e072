// The host files behind a signature; see signed_file.h.
#include "tools/cli/signed_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "platform/host/trusted_keys.h"

namespace tools::cli {

// Reads a file into a digest, and decides from its signature whether an update may be applied.
// AddTrustOptions ties the command line to a TrustOptions, which RefuseUntrusted reads after
// parsing. RefuseUntrusted settles which key files count, loads them, and gives the signature
// check a callback that runs DigestFile on the update. Failures come back as text for the caller
// to report.
bool DigestFile(const std::string& file, signature::FileDigest& digest, std::string& error) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = file + ": cannot be read: " + std::strerror(errno);
    return false;
  }
  std::vector<std::uint8_t> chunk(1 << 16);
  for (;;) {
    const ssize_t got = ::read(fd, chunk.data(), chunk.size());
    // A signal that arrives before any byte is read is no failure: the same read is tried again.
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      // The message is built before the close, which may change errno.
      error = file + ": cannot be read: " + std::strerror(errno);
      ::close(fd);
      return false;
    }
    if (got == 0) break;
    digest.Update(std::span(chunk.data(), static_cast<std::size_t>(got)));
  }
  ::close(fd);
  return true;
}

// The parser keeps references to the fields of `options`, so it must outlive the parsing of `cmd`.
void AddTrustOptions(CLI::App& cmd, TrustOptions& options) {
  cmd.add_option("--trusted-key", options.trustedKeys,
                 "Trust this public key (repeatable) in place of ~/.config/uqarn/trusted/ and /etc/uqarn/trusted/")
      ->allow_extra_args(false);
  cmd.add_flag("--no-verify", options.noVerify, "Apply the update even when a trusted key exists and its signature does not hold");
}

std::optional<std::string> RefuseUntrusted(const std::string& update, const TrustOptions& options,
                                           const CommonOptions& common) {
  const std::vector<std::filesystem::path> files =
      options.trustedKeys.empty() ? platform::host::TrustedKeyFiles()
                                  : std::vector<std::filesystem::path>(options.trustedKeys.begin(), options.trustedKeys.end());
  // Tested before the keys are loaded, so an unreadable key file cannot stop an apply with
  // --no-verify.
  if (options.noVerify) {
    Note(common, update + ": signature not checked (--no-verify)");
    return std::nullopt;
  }
  if (files.empty()) {
    if (common.verbosity() == Verbosity::kVerbose) Note(common, update + ": no trusted key, so the signature is not checked");
    return std::nullopt;
  }
  // A trusted key that cannot be read leaves it unknown whom the user trusts: nothing is applied.
  const signature::Result<std::vector<signature::PublicKey>> keys = signature::LoadTrustedKeys(files);
  if (!keys) return keys.error();
  const signature::Check check =
      signature::CheckSignedFile(*keys, signature::SignatureFileOf(update),
                                 [&](signature::FileDigest& digest, std::string& error) { return DigestFile(update, digest, error); });
  // Every verdict but kGood refuses, so a verdict added later refuses too.
  if (check.verdict != signature::Verdict::kGood) {
    return update + ": refused: " + check.message + " (--no-verify applies it anyway)";
  }
  if (common.verbosity() == Verbosity::kVerbose) Note(common, update + ": signature verified: " + check.trustedComment);
  return std::nullopt;
}

}  // namespace tools::cli
