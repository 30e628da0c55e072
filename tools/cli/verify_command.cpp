// `uqarn-tool verify -p PUBLIC FILE`: checks FILE against its signature FILE.minisig (or -x SIG)
// and the public key. Status 0 and the trusted comment when it holds; status 1 and the refusal
// in words when it does not (unsigned, malformed, another key, the file changed, the comment
// changed).
#include <iostream>

#include "tools/cli/command_options.h"
#include "tools/cli/commands.h"
#include "tools/cli/signed_file.h"

namespace tools::cli {

namespace {

struct VerifyOptions {
  CommonOptions common;
  std::vector<std::string> publicKeys;
  std::string signatureFile;
  std::string file;
};

int RunVerify(const VerifyOptions& o) {
  if (const auto problem = CheckInputs({o.file})) return Fail(o.common, *problem);
  if (o.file == "-") throw UsageError("the signature is found beside its file: name a file, not standard input");
  std::vector<signature::PublicKey> keys;
  for (const std::string& path : o.publicKeys) {
    signature::Result<signature::PublicKey> key = signature::LoadPublicKey(path);
    if (!key) return Fail(o.common, key.error());
    keys.push_back(*key);
  }
  const std::filesystem::path signaturePath =
      o.signatureFile.empty() ? signature::SignatureFileOf(o.file) : std::filesystem::path(o.signatureFile);
  const signature::Check check = signature::CheckSignedFile(
      keys, signaturePath, [&](signature::FileDigest& digest, std::string& error) { return DigestFile(o.file, digest, error); });
  if (check.verdict != signature::Verdict::kGood) return Fail(o.common, o.file + ": " + check.message);
  if (o.common.verbosity() != Verbosity::kQuiet) {
    std::cout << o.file << ": signature verified\ntrusted comment: " << check.trustedComment << "\n";
  }
  return 0;
}

}  // namespace

void AddVerifyCommand(CLI::App& app, int& status) {
  auto* cmd = app.add_subcommand("verify", "Check a file against its signature FILE.minisig and a public key");
  auto o = std::make_shared<VerifyOptions>();
  cmd->add_option("-p,--public-key", o->publicKeys, "A public key that may have made the signature (repeatable)")
      ->allow_extra_args(false)
      ->required();
  cmd->add_option("-x,--signature", o->signatureFile, "The signature file (default: FILE.minisig)");
  cmd->add_option("FILE", o->file, "The signed file")->required();
  AddCommonOptions(*cmd, o->common, false, "  uqarn-tool verify -p vendor.pub EDIT20.EXE");
  cmd->callback([&status, o] { status = RunVerify(*o); });
}

}  // namespace tools::cli
