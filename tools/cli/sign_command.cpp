// `uqarn-tool sign -k SECRET FILE...`: signs each file; the signature goes to FILE.minisig beside
// it, in the minisign format, so that `minisign -V` checks it as well as `uqarn-tool verify`.
//
// The signature is over the BLAKE2b-512 of the file, read in chunks, so memory stays small for
// any size. The trusted comment (signed too) says when and which file, as minisign writes it.
#include <ctime>
#include <filesystem>
#include <iostream>

#include "signature/verify.h"
#include "tools/cli/command_options.h"
#include "tools/cli/commands.h"
#include "tools/cli/host_file.h"
#include "tools/cli/output_file.h"
#include "tools/cli/password_prompt.h"
#include "tools/cli/signed_file.h"

namespace tools::cli {

namespace {

struct SignOptions {
  CommonOptions common;
  std::string secretKey;
  std::string trustedComment;
  std::string untrustedComment = "signature from uqarn secret key";
  std::vector<std::string> files;
};

// The key in the file, after its password when it has one; the error says what failed.
signature::Result<signature::SecretKey> LoadSecretKey(const std::string& path) {
  std::vector<std::uint8_t> bytes;
  std::string error;
  if (!ReadHostFile(path, bytes, error)) return signature::Error{path + ": cannot be read: " + error};
  const std::string text(bytes.begin(), bytes.end());
  std::fill(bytes.begin(), bytes.end(), 0);
  signature::Result<signature::SecretKeyFile> file = signature::ReadSecretKeyFile(text);
  if (!file) return signature::Error{path + ": " + file.error()};
  std::string password;
  if (file->encrypted) {
    std::optional<std::string> asked = AskPassword("Password for " + path + ": ");
    if (!asked) return signature::Error{path + ": no password given"};
    password = std::move(*asked);
  }
  signature::Result<signature::SecretKey> key = signature::OpenSecretKey(*file, password);
  std::fill(password.begin(), password.end(), '\0');
  if (!key) return signature::Error{path + ": " + key.error()};
  return key;
}

// The file's name as the default trusted comment shows it: one line, whatever the name holds.
std::string CommentName(const std::string& path) {
  std::string name = std::filesystem::path(path).filename().string();
  for (char& c : name) {
    if (static_cast<unsigned char>(c) < 0x20) c = '_';
  }
  return name;
}

int RunSign(const SignOptions& o) {
  if (const auto problem = CheckInputs(o.files)) return Fail(o.common, *problem);
  for (const std::string& file : o.files) {
    if (file == "-") throw UsageError("a signature goes beside its file: name files, not standard input");
  }
  for (const std::string& comment : {o.trustedComment, o.untrustedComment}) {
    if (comment.find_first_of("\r\n") != std::string::npos) throw UsageError("a comment is one line");
  }
  // Every output is checked before the password is asked and any work is done.
  std::vector<OutputFile> outs(o.files.size());
  std::string error;
  for (std::size_t i = 0; i < o.files.size(); ++i) {
    const std::string inputs[] = {o.files[i], o.secretKey};
    if (!outs[i].Prepare(signature::SignatureFileOf(o.files[i]).string(), inputs, o.common.force, error)) return Fail(o.common, error);
  }
  signature::Result<signature::SecretKey> key = LoadSecretKey(o.secretKey);
  if (!key) return Fail(o.common, key.error());
  for (std::size_t i = 0; i < o.files.size(); ++i) {
    signature::FileDigest digest;
    if (!DigestFile(o.files[i], digest, error)) return Fail(o.common, error);
    const std::string trusted =
        !o.trustedComment.empty()
            ? o.trustedComment
            : "timestamp:" + std::to_string(std::time(nullptr)) + "\tfile:" + CommentName(o.files[i]) +
                  "\thashed";
    const std::string text = signature::WriteSignatureFile(signature::SignDigest(*key, digest.Finish(), o.untrustedComment, trusted));
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    if (!outs[i].Write(std::span(bytes, text.size()), error) || !outs[i].Commit(0644, error)) return Fail(o.common, error);
    if (o.common.verbosity() == Verbosity::kVerbose) Note(o.common, outs[i].path() + ": written");
  }
  return 0;
}

}  // namespace

void AddSignCommand(CLI::App& app, int& status) {
  auto* cmd = app.add_subcommand("sign", "Sign files; each signature goes to FILE.minisig beside its file");
  auto o = std::make_shared<SignOptions>();
  cmd->add_option("-k,--secret-key", o->secretKey, "The secret key (made by keygen or by minisign)")->required();
  cmd->add_option("-t,--trusted-comment", o->trustedComment,
                  "A one-line comment that the signature covers (default: the time and the file's name)");
  cmd->add_option("-c,--untrusted-comment", o->untrustedComment, "A one-line comment that it does not cover")
      ->capture_default_str();
  cmd->add_option("FILE", o->files, "The files to sign")->required();
  AddCommonOptions(*cmd, o->common, true, "  uqarn-tool sign -k ~/.secret/vendor.key EDIT20.EXE");
  cmd->callback([&status, o] { status = RunSign(*o); });
}

}  // namespace tools::cli
