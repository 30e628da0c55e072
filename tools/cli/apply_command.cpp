// `uqarn-tool apply UPDATE TARGET [-o OUT]`: rebuilds the new file from TARGET and the update file
// with the patch engine, with no user interface. The work is tools/apply/apply_update; this file
// checks the output before it (see output_file.h) and gives the proven file its name after it.
// When the user trusts a key, the update's signature is checked before anything else is done.
#include <iostream>

#include "fs/bare_name.h"
#include "fs/file_ops.h"
#include "tools/cli/command_options.h"
#include "tools/cli/commands.h"
#include "tools/cli/output_file.h"
#include "tools/cli/signed_file.h"
#include "tools/cli/silent_boxes.h"
#include "tools/apply/apply_update.h"
#include "tools/maker/file_layer_paths.h"
#include "update/file/file_rec.h"
#include "update/file/update_file.h"

namespace tools::cli {

namespace {

struct ApplyOptions {
  CommonOptions common;
  std::string update;
  std::string target;
  std::string output;
  TrustOptions trust;
};

// Where the new file goes when -o names nothing: beside the target, the new file's name with
// ".new" added. Nothing when the update cannot say; the apply then reports why.
std::optional<std::string> DefaultOutput(const std::string& updatePath, const std::string& target) {
  maker::UseFileLayer();
  const auto dos = maker::DosPathOf(updatePath);
  const fs::FileRef file = dos ? fs::FileOpen(*dos, update::kOpenReadShared) : fs::kBadFileRef;
  if (file == fs::kBadFileRef) return std::nullopt;
  update::UpdateFileHeader header;
  std::vector<update::NewFileRecord> news;
  const bool read = update::ReadUpdateSettings(file) && update::ReadUpdateFileHeader(file, header) &&
                    update::ReadNewRecords(file, header, news, SIZE_MAX);
  fs::FileClose(file);
  // An update from our maker has one new file; for any other, the first name stands for all.
  if (!read || news.empty() || !fs::IsBareName(news.front().FileName())) return std::nullopt;
  return (std::filesystem::path(target).parent_path() / (std::string(news.front().FileName()) + ".new")).string();
}

// The apply's own message names our temporary where it means the output.
std::string Renamed(std::string message, const std::string& temporary, const std::string& output) {
  for (std::size_t at = 0; !temporary.empty() && (at = message.find(temporary, at)) != std::string::npos;) {
    message.replace(at, temporary.size(), output);
    at += output.size();
  }
  return message;
}

int RunApply(const ApplyOptions& o) {
  if (o.output == "-") throw UsageError("the new file is rebuilt in place, so -o names a file, not standard output");
  if (const auto problem = CheckInputs({o.update, o.target})) return Fail(o.common, *problem);
  if (const auto refusal = RefuseUntrusted(o.update, o.trust, o.common)) return Fail(o.common, *refusal);
  SilenceMessageBoxes(o.common);
  const std::optional<std::string> output = o.output.empty() ? DefaultOutput(o.update, o.target) : o.output;
  // The rebuild goes to the temporary that the checks made, so that the output's name is taken
  // only by a file that is complete and proven.
  OutputFile out;
  std::string error;
  const std::string inputs[] = {o.update, o.target};
  if (output && !out.Prepare(*output, inputs, o.common.force, error)) return Fail(o.common, error);
  const std::string temporary = out.temporaryPath();
  const std::optional<std::filesystem::path> rebuilt =
      output ? std::optional<std::filesystem::path>(temporary) : std::nullopt;
  const apply::ApplyResult result = apply::ApplyUpdate(o.update, o.target, rebuilt);
  if (!result.ok) return Fail(o.common, Renamed(result.message, temporary, out.path()));
  if (output && !out.CommitWrittenElsewhere(error)) return Fail(o.common, error);
  if (o.common.verbosity() != Verbosity::kQuiet) std::cout << Renamed(result.message, temporary, out.path()) << "\n";
  return 0;
}

}  // namespace

void AddApplyCommand(CLI::App& app, int& status) {
  auto* cmd = app.add_subcommand(
      "apply", "Rebuild the new file from an old version and an update file, without a user interface");
  auto o = std::make_shared<ApplyOptions>();
  cmd->add_option("UPDATE", o->update, "The update file")->required();
  cmd->add_option("TARGET", o->target, "The old version to rebuild from")->required();
  cmd->add_option("-o,--output", o->output,
                  "Where the new file goes (default: beside TARGET, the new file's name with \".new\" added)");
  AddTrustOptions(*cmd, o->trust);
  AddCommonOptions(*cmd, o->common, true, "  uqarn-tool apply edit.upd 1.0/EDIT.EXE -o EDIT.EXE");
  cmd->callback([&status, o] { status = RunApply(*o); });
}

}  // namespace tools::cli
