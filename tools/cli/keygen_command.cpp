// `uqarn-tool keygen [-p PUBLIC] [-k SECRET] [-W]`: a new key pair for signing updates, in the
// minisign formats, so that anyone can check a signature with minisign as well as with us.
//
// The secret key is written mode 0600 under a temporary name and renamed into place, and is never
// printed: standard output is refused as its destination. It is protected by a password asked on
// the terminal (twice, without echo) unless -W asks for none.
#include <filesystem>
#include <iostream>
#include <system_error>

#include "signature/key_files.h"
#include "tools/cli/command_options.h"
#include "tools/cli/commands.h"
#include "tools/cli/output_file.h"
#include "tools/cli/password_prompt.h"

namespace tools::cli {

namespace {

struct KeygenOptions {
  CommonOptions common;
  std::string publicKey = "uqarn.pub";
  std::string secretKey = "uqarn.key";
  bool noPassword = false;
};

bool WriteText(OutputFile& out, const std::string& text, unsigned mode, std::string& error) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  return out.Write(std::span(bytes, text.size()), error) && out.Commit(mode, error);
}

int RunKeygen(const KeygenOptions& o) {
  if (o.publicKey == "-" || o.secretKey == "-") throw UsageError("the keys are written to files, not to standard output");
  // Neither file exists yet, so the output checks cannot see that both names are one file.
  std::error_code ec;
  if (std::filesystem::weakly_canonical(o.publicKey, ec) == std::filesystem::weakly_canonical(o.secretKey, ec)) {
    throw UsageError("the public and the secret key need two files (-p and -k name one)");
  }
  OutputFile publicOut;
  OutputFile secretOut;
  std::string error;
  const std::string secretInput[] = {o.secretKey};
  if (!secretOut.Prepare(o.secretKey, {}, o.common.force, error) ||
      !publicOut.Prepare(o.publicKey, secretInput, o.common.force, error)) {
    return Fail(o.common, error);
  }
  std::optional<std::string> password;
  if (!o.noPassword) {
    password = AskPassword("Password for the new secret key: ");
    const std::optional<std::string> again = password ? AskPassword("Password again: ") : std::nullopt;
    if (!password || !again) return Fail(o.common, "no password given (-W makes a key without one)");
    if (*password != *again) return Fail(o.common, "the two passwords differ");
    if (password->empty()) return Fail(o.common, "the password is empty (-W makes a key without one)");
  }
  signature::PublicKey publicKey;
  signature::SecretKey secretKey;
  signature::GenerateKeyPair(publicKey, secretKey);
  std::string secretText = signature::WriteSecretKey(secretKey, password);
  const bool written = WriteText(secretOut, secretText, 0600, error);
  std::fill(secretText.begin(), secretText.end(), '\0');
  if (!written || !WriteText(publicOut, signature::WritePublicKey(publicKey), 0644, error)) return Fail(o.common, error);
  if (o.common.verbosity() != Verbosity::kQuiet) {
    std::cout << "key " << signature::KeyIdText(publicKey.id) << ": public key " << o.publicKey << ", secret key "
              << o.secretKey << " (keep it secret)\n";
  }
  return 0;
}

}  // namespace

void AddKeygenCommand(CLI::App& app, int& status) {
  auto* cmd = app.add_subcommand("keygen", "Make a key pair for signing updates (minisign format)");
  auto o = std::make_shared<KeygenOptions>();
  cmd->add_option("-p,--public-key", o->publicKey, "Where the public key goes")->capture_default_str();
  cmd->add_option("-k,--secret-key", o->secretKey, "Where the secret key goes (mode 0600)")->capture_default_str();
  cmd->add_flag("-W,--no-password", o->noPassword, "Do not protect the secret key with a password");
  AddCommonOptions(*cmd, o->common, true,
                   "  uqarn-tool keygen -p vendor.pub -k ~/.secret/vendor.key\n"
                   "  uqarn-tool keygen -W -p test.pub -k test.key");
  cmd->callback([&status, o] { status = RunKeygen(*o); });
}

}  // namespace tools::cli
