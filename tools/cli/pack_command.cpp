// `uqarn-tool pack UPDATE -o OUT`: an update executable from the runtime, the companion library, a
// language library, the update file and an optional splash picture and readme.
//
// The runtime, the companion library and the English library are taken from beside uqarn-tool, or
// from the installation it belongs to, unless named; the executable is written complete or not at all, and is executable.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <system_error>

#include "tools/cli/command_options.h"
#include "tools/cli/commands.h"
#include "tools/cli/output_file.h"
#include "tools/packer/pack.h"

namespace tools::cli {

namespace {

// A piece of the update executable that the vendor did not name: beside uqarn-tool, as in the
// build folder, else where an installation keeps it relative to the tool's own folder
// (PREFIX/bin/uqarn-tool with PREFIX/lib/uqarn/UQARN32.DLL and PREFIX/share/uqarn/english.ulg).
// When neither has it, the first place is named, so that the message says where it was looked for.
std::filesystem::path FindPiece(const char* name, const char* installFolder) {
  char self[4096];
  const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (length <= 0) return name;
  self[length] = '\0';
  const std::filesystem::path folder = std::filesystem::path(self).parent_path();
  const std::filesystem::path beside = folder / name;
  std::error_code ec;
  if (installFolder == nullptr || std::filesystem::exists(beside, ec)) return beside;
  const std::filesystem::path installed = folder.parent_path() / installFolder / name;
  return std::filesystem::exists(installed, ec) ? installed : beside;
}

struct PackOptions {
  std::string update, output, runtime, companion, language, splash, readme;
  bool noCompanion = false;
  CommonOptions common;
};

int RunPack(const PackOptions& options) {
  packer::PackInputs inputs;
  inputs.update = options.update;
  inputs.runtime = options.runtime.empty() ? FindPiece("uqarn", nullptr) : std::filesystem::path(options.runtime);
  if (!options.noCompanion) {
    inputs.companion = options.companion.empty() ? FindPiece("UQARN32.DLL", "lib/uqarn") : std::filesystem::path(options.companion);
  }
  inputs.language = options.language.empty() ? FindPiece("english.ulg", "share/uqarn") : std::filesystem::path(options.language);
  if (!options.splash.empty()) inputs.splash = options.splash;
  if (!options.readme.empty()) inputs.readme = options.readme;
  std::vector<std::string> pieces{inputs.update.string(), inputs.runtime.string(), inputs.language.string()};
  for (const auto* piece : {&inputs.companion, &inputs.splash, &inputs.readme}) {
    if (*piece) pieces.push_back((*piece)->string());
  }
  if (const auto problem = CheckInputs(pieces)) return Fail(options.common, *problem);
  OutputFile out;
  std::string error;
  if (!out.Prepare(options.output, pieces, options.common.force, error)) return Fail(options.common, error);

  const auto progress = [&options](const std::string& name, std::uint64_t bytes) {
    if (options.common.verbosity() == Verbosity::kVerbose) {
      Note(options.common, "compressing " + name + " (" + std::to_string(bytes) + " bytes)");
    }
  };
  const auto warn = [&options](const std::string& text) {
    if (options.common.verbosity() != Verbosity::kQuiet) Note(options.common, "warning: " + text);
  };
  const auto packed = packer::PackUpdate(inputs, progress, warn);
  if (const auto* problem = std::get_if<std::string>(&packed)) return Fail(options.common, *problem);
  const auto& bytes = std::get<std::vector<std::uint8_t>>(packed);
  if (!out.Write(bytes, error) || !out.Commit(0755, error)) return Fail(options.common, error);
  if (options.common.verbosity() != Verbosity::kQuiet) {
    Note(options.common, "wrote " + options.output + " (" + std::to_string(bytes.size()) + " bytes)");
  }
  return 0;
}

}  // namespace

void AddPackCommand(CLI::App& app, int& status) {
  auto* cmd = app.add_subcommand("pack", "Make an update executable: the runtime with the update and its pieces appended");
  auto options = std::make_shared<PackOptions>();
  cmd->add_option("UPDATE", options->update, "The update file (uqarn-tool make writes one)")->required();
  cmd->add_option("-o,--output", options->output, "The update executable to write")->required();
  cmd->add_option("--runtime", options->runtime, "The runtime to append to (default: uqarn beside uqarn-tool)");
  cmd->add_option("--companion", options->companion,
                  "The 32-bit companion library (default: UQARN32.DLL beside uqarn-tool, else in ../lib/uqarn)");
  cmd->add_flag("--no-companion", options->noCompanion,
                "Leave the companion library out (the runtime then does without renames and long-name dialogs)");
  cmd->add_option("--language", options->language,
                  "The language library (default: english.ulg beside uqarn-tool, else in ../share/uqarn; uqarn-tool lang makes others)");
  cmd->add_option("--splash", options->splash, "A BMP picture shown before the update");
  cmd->add_option("--readme", options->readme, "A text shown before the update");
  AddCommonOptions(*cmd, options->common, true,
                   "  uqarn-tool pack edit.upd -o EditorUpdate --readme readme.txt --splash splash.bmp");
  cmd->callback([&status, options] { status = RunPack(*options); });
}

}  // namespace tools::cli
