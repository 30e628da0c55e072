// Key files, signature files and trusted keys on the host; see signed_file.h.
#include "tools/cli/signed_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "tools/cli/host_file.h"

namespace tools::cli {

namespace {

// Key and signature files are a few lines; anything much larger is not one.
constexpr std::size_t kMaxTextFile = 64 * 1024;

bool ReadTextFile(const std::string& path, std::string& text, std::string& error) {
  std::vector<std::uint8_t> bytes;
  if (!ReadHostFile(path, bytes, error)) return false;
  if (bytes.size() > kMaxTextFile) {
    error = "too large for a key or signature file";
    return false;
  }
  text.assign(bytes.begin(), bytes.end());
  return true;
}

}  // namespace

std::string SignatureFileOf(const std::string& file) { return file + ".minisig"; }

signature::Result<signature::PublicKey> LoadPublicKey(const std::string& path) {
  std::string text;
  std::string error;
  if (!ReadTextFile(path, text, error)) return signature::Error{path + ": cannot be read: " + error};
  signature::Result<signature::PublicKey> key = signature::ReadPublicKey(text);
  if (!key) return signature::Error{path + ": " + key.error()};
  return key;
}

std::vector<std::string> TrustedKeyFiles() {
  std::vector<std::filesystem::path> folders;
  if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && *config == '/') {
    folders.emplace_back(std::filesystem::path(config) / "uqarn" / "trusted");
  } else if (const char* home = std::getenv("HOME"); home && *home == '/') {
    folders.emplace_back(std::filesystem::path(home) / ".config" / "uqarn" / "trusted");
  }
  folders.emplace_back("/etc/uqarn/trusted");
  std::vector<std::string> files;
  for (const std::filesystem::path& folder : folders) {
    std::error_code ec;
    std::vector<std::string> here;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
      const std::string name = it->path().filename().string();
      if (!name.starts_with(".") && it->is_regular_file(ec)) here.push_back(it->path().string());
    }
    std::sort(here.begin(), here.end());
    files.insert(files.end(), here.begin(), here.end());
  }
  return files;
}

bool DigestFile(const std::string& file, signature::FileDigest& digest, std::string& error) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = file + ": cannot be read: " + std::strerror(errno);
    return false;
  }
  std::vector<std::uint8_t> chunk(1 << 16);
  for (;;) {
    const ssize_t got = ::read(fd, chunk.data(), chunk.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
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

signature::Check CheckSignedFile(const std::string& file, const std::string& signaturePath,
                                 const std::vector<signature::PublicKey>& trusted) {
  signature::Check check;
  std::string text;
  std::string error;
  if (::access(signaturePath.c_str(), F_OK) != 0 && errno == ENOENT) {
    check.verdict = signature::Verdict::kUnsigned;
    check.message = "unsigned: there is no signature " + signaturePath;
    return check;
  }
  if (!ReadTextFile(signaturePath, text, error)) {
    check.message = "malformed signature: " + signaturePath + ": cannot be read: " + error;
    return check;
  }
  signature::FileDigest digest(signature::NeedsFileBytes(text));
  if (!DigestFile(file, digest, error)) {
    check.message = error;
    return check;
  }
  check = signature::VerifySignature(text, trusted, digest);
  if (check.verdict == signature::Verdict::kMalformed) check.message = check.message + " (" + signaturePath + ")";
  return check;
}

void AddTrustOptions(CLI::App& cmd, TrustOptions& options) {
  cmd.add_option("--trusted-key", options.trustedKeys,
                 "Trust this public key (repeatable) in place of ~/.config/uqarn/trusted/ and /etc/uqarn/trusted/")
      ->allow_extra_args(false);
  cmd.add_flag("--no-verify", options.noVerify, "Apply the update even when a trusted key exists and its signature does not hold");
}

std::optional<std::string> RefuseUntrusted(const std::string& update, const TrustOptions& options,
                                           const CommonOptions& common) {
  const std::vector<std::string> files = options.trustedKeys.empty() ? TrustedKeyFiles() : options.trustedKeys;
  if (options.noVerify) {
    Note(common, update + ": signature not checked (--no-verify)");
    return std::nullopt;
  }
  if (files.empty()) {
    if (common.verbosity() == Verbosity::kVerbose) Note(common, update + ": no trusted key, so the signature is not checked");
    return std::nullopt;
  }
  // A trusted key that cannot be read leaves it unknown whom the user trusts: nothing is applied.
  std::vector<signature::PublicKey> keys;
  for (const std::string& file : files) {
    signature::Result<signature::PublicKey> key = LoadPublicKey(file);
    if (!key) return "trusted key " + key.error();
    keys.push_back(*key);
  }
  const signature::Check check = CheckSignedFile(update, SignatureFileOf(update), keys);
  if (check.verdict != signature::Verdict::kGood) {
    return update + ": refused: " + check.message + " (--no-verify applies it anyway)";
  }
  if (common.verbosity() == Verbosity::kVerbose) Note(common, update + ": signature verified: " + check.trustedComment);
  return std::nullopt;
}

}  // namespace tools::cli
